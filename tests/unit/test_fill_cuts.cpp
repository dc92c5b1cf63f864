// What the frame may leave out without changing a byte of the picture, decided on the CPU:
// additive draws too dark to add anything, the part of the scene the layers read, the part of
// a particle's quad that can show alpha.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/particles/particles.h"
#include "engine/render/compositor.h"

TEST(FillCuts, AdditiveColourShowsAndLayersThatChangeThePicture) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float colour[4];
    DrawFlags flags;
    bool changes;
  } cases[] = {
      {"bright additive", {0.5f, 0.5f, 0.5f, 0.5f}, 0x540, true},
      {"black additive", {0.0f, 0.0f, 0.0f, 1.0f}, 0x540, false},
      {"negative colour (limited to 0)", {-0.2f, -0.1f, -0.3f, -0.2f}, 0x540, false},
      {"just below half a step", {0.0f, 0.48f / 255, 0.0f, 0.0f}, 0x542, false},
      {"half a step in one channel", {0.0f, 0.0f, 0.5f / 255, 0.0f}, 0x540, true},
      {"alpha alone adds nothing to the colour", {0.0f, 0.0f, 0.0f, 0.9f}, 0x540, false},
      {"NaN shows", {nan, 0.0f, 0.0f, 0.0f}, 0x540, true},
      {"a dark multiply still darkens", {0.0f, 0.0f, 0.0f, 0.0f}, 0x1140, true},
      {"a dark alpha blend still covers", {0.0f, 0.0f, 0.0f, 0.0f}, 0x2140, true},
      {"additive wins over the bits after it", {0.0f, 0.0f, 0.0f, 0.0f}, 0x1540, false},
  };
  Texture texture{};
  for (const Case& c : cases) {
    SpriteLayer layer{&texture, 0, 0, 1, 1, 1, 0, {}, c.flags};
    std::memcpy(layer.colour, c.colour, sizeof layer.colour);
    EXPECT_EQ(vornLayerChangesPicture(layer), c.changes) << c.name;
  }
  EXPECT_FALSE(vornAdditiveColourShows(0.0f, 0.0f, 0.0019f));  // a corona tube's faint glow
  EXPECT_TRUE(vornAdditiveColourShows(0.0f, 0.0f, 0.002f));
}

TEST(FillCuts, LayersReadRegionOfATarget) {
  // The production's scene target at 640 x 360: 1024 x 512 texels, the picture in the lower
  // left 640 x 360.
  Texture scene{};
  scene.width = 1024;
  scene.height = 512;
  scene.scaleS = 0.625f;
  scene.scaleT = 0.703125f;
  scene.flags = 0x22;
  scene.renderTarget = true;
  Texture image{};
  image.width = image.height = 256;
  image.scaleS = image.scaleT = 1.0f;
  auto window = [&](float u, float scale, float rotation, float alpha, DrawFlags flags,
                    const Texture* texture) {
    return vornTintedLayer(texture, u, -0.125f, 1, scale, -scale, rotation, 1, 1, 1, alpha, flags);
  };
  // The standard window reads u 0.04375..0.60625 and v 0.09375..0.65625 of the texture:
  // texels 44.8..620.8 across and 48..336 up, with a texel of filtering and one of margin
  // each way.
  const int standard[4] = {43, 46, 580, 292};
  struct Case {
    const char* name;
    std::vector<SpriteLayer> layers;
    bool known;
    int region[4];
  } cases[] = {
      {"the standard window", {window(-0.175f, 0.5625f, 0, 1, 0x540, &scene)}, true,
       {standard[0], standard[1], standard[2], standard[3]}},
      {"dark layers and other textures do not count",
       {window(-0.175f, 0.5625f, 0, 1, 0x540, &scene), window(-0.6f, 0.9f, 0, -1, 0x540, &scene),
        window(-0.6f, 0.9f, 0, 1, 0x540, &image)},
       true, {standard[0], standard[1], standard[2], standard[3]}},
      {"nothing reads it", {window(-0.175f, 0.5625f, 0, 0, 0x540, &scene)}, true, {0, 0, 0, 0}},
      {"a window past the picture's right edge is cut at it",
       {window(0.0f, 0.5625f, 0, 1, 0x540, &scene)}, true, {222, 46, 418, 292}},
      // Turned by 45 degrees (its quad stretched to 4/3 of the view): v spans 0.375 +- 0.348.
      {"a turned window reaches further, clamped to the picture",
       {window(-0.175f, 0.5625f, 45.0f, 1, 0x542, &scene)}, true, {0, 12, 640, 348}},
      {"only layers of the target count", {window(-0.175f, 0.5625f, 0, 1, 0x540, &image)}, true,
       {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    int region[4] = {-1, -1, -1, -1};
    const bool known =
        vornLayersReadRegion(c.layers.data(), static_cast<int>(c.layers.size()), &scene, region);
    EXPECT_EQ(known, c.known) << c.name;
    if (!known) continue;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(region[k], c.region[k]) << c.name << ", value " << k;
  }
  // A texture read with repeating or mipmapped sampling: its whole picture may be read.
  Texture repeating = scene;
  repeating.flags = 0x20;
  const SpriteLayer plain = window(-0.175f, 0.5625f, 0, 1, 0x540, &repeating);
  int region[4];
  EXPECT_FALSE(vornLayersReadRegion(&plain, 1, &repeating, region)) << "repeating";
  Texture mipmapped = scene;
  mipmapped.flags = 0x2;
  const SpriteLayer minified = window(-0.175f, 0.5625f, 0, 1, 0x540, &mipmapped);
  EXPECT_FALSE(vornLayersReadRegion(&minified, 1, &mipmapped, region)) << "mipmapped";
}

TEST(FillCuts, ParticleReachByMipmapLevel) {
  // A footprint of four levels: cell 0 a centred disc growing level by level, cell 1 empty at
  // level 0, cell 2 a corner spot.
  AtlasFootprint footprint{};
  footprint.levels = 4;
  for (int c = 0; c < AtlasFootprint::cells; ++c) footprint.cellTexels[c] = 256.0f;
  const float disc[4][4] = {{0.2f, 0.2f, 0.8f, 0.8f}, {0.18f, 0.18f, 0.82f, 0.82f},
                            {0.15f, 0.15f, 0.85f, 0.85f}, {0.0f, 0.0f, 1.0f, 1.0f}};
  for (int level = 0; level < 4; ++level) {
    std::memcpy(footprint.reach[0][level], disc[level], sizeof disc[level]);
    const float empty[4] = {1.0f, 1.0f, 0.0f, 0.0f}, spot[4] = {0.0f, 0.0f, 0.3f, 0.25f};
    std::memcpy(footprint.reach[1][level], level == 0 ? empty : spot, sizeof spot);
    std::memcpy(footprint.reach[2][level], spot, sizeof spot);
  }
  Texture atlas{};
  atlas.footprint = &footprint;
  ParticleBatch batch{};
  batch.texture = &atlas;
  struct Case {
    const char* name;
    const Texture* texture;
    int cell, nextCell;
    float sidePixels;
    float expected[4];
  } cases[] = {
      {"magnified: level 0", &atlas, 0, 0, 1000.0f, {0.2f, 0.2f, 0.8f, 0.8f}},
      // 256 texels on 128 pixels: log2 = 1, and the level after it may be chosen.
      {"two texels a pixel: levels 1 and 2", &atlas, 0, 0, 128.0f, {0.15f, 0.15f, 0.85f, 0.85f}},
      {"past the levels described: all of it", &atlas, 0, 0, 4.0f, {0.0f, 0.0f, 1.0f, 1.0f}},
      {"both cells", &atlas, 0, 2, 1000.0f, {0.0f, 0.0f, 0.8f, 0.8f}},
      {"an empty cell adds nothing", &atlas, 1, 0, 1000.0f, {0.2f, 0.2f, 0.8f, 0.8f}},
      {"no size known: all of it", &atlas, 0, 0, 0.0f, {0.0f, 0.0f, 1.0f, 1.0f}},
      {"an atlas without a footprint: all of it", nullptr, 0, 0, 1000.0f, {0.0f, 0.0f, 1.0f, 1.0f}},
  };
  Texture plain{};
  for (const Case& c : cases) {
    batch.texture = c.texture ? c.texture : &plain;
    float reach[4];
    vornParticleReach(&batch, c.cell, c.nextCell, c.sidePixels, reach);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(reach[k], c.expected[k]) << c.name << ", " << k;
  }
  batch.texture = &atlas;
  float reach[4];
  vornParticleReach(&batch, 1, 1, 1000.0f, reach);
  EXPECT_GT(reach[0], reach[2]) << "an empty cell alone leaves an empty quad";
}
