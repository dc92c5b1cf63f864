// The particle system: depth keys and back-to-front batches, the spin tables, blur cells and
// their cross-fade, scratch and index memory, and a rendered picture at known depths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/particles/particles.h"
#include "platform/gl.h"
#include "shell/scratch.h"
#include "shell/shell.h"
#include "support/glcontext.h"
#include "support/jpegfixture.h"

namespace {

class Particles : public testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    vornTestGLContext(64, 64);
    savedW = windowWidth;
    savedH = windowHeight;
    savedFraction = viewFraction;
    savedAspect = displayAspect;
    windowWidth = 64;
    windowHeight = 64;
    viewFraction = 1.0f;
    displayAspect = 1.0f;
    activeTarget = nullptr;
  }
  void TearDown() override {
    windowWidth = savedW;
    windowHeight = savedH;
    viewFraction = savedFraction;
    displayAspect = savedAspect;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  int savedW = 0, savedH = 0;
  float savedFraction = 0, savedAspect = 0;
};

const uint8_t palette[10][3] = {{200, 40, 0},  {0, 200, 40},  {40, 0, 200},  {180, 180, 0},
                                {0, 180, 180}, {180, 0, 180}, {250, 120, 0}, {0, 250, 120},
                                {120, 0, 250}, {90, 90, 90}};

int cellAt(float u, float v) {
  for (int cell = 0; cell < 10; ++cell) {
    const float* q = blurAtlasQuads + 8 * cell;
    if (u >= q[0] && u < q[2] && v >= q[1] && v < q[5]) return cell;
  }
  return -1;
}

// An atlas whose cells are flat colours (opaque), for reading which cells a particle shows.
Texture* cellAtlas() {
  static Texture texture{};
  if (texture.id) return &texture;
  const int size = 64;
  std::vector<uint8_t> rgba(size * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int cell = cellAt((x + 0.5f) / size, (y + 0.5f) / size);
      uint8_t* p = rgba.data() + (y * size + x) * 4;
      for (int c = 0; c < 3; ++c) p[c] = palette[cell][c];
      p[3] = 255;
    }
  }
  texture = vornTestTexture(rgba, size);
  return &texture;
}

// An atlas of white discs whose edges soften from cell to cell, like a real blur atlas.
Texture* discAtlas() {
  static Texture texture{};
  if (texture.id) return &texture;
  const int size = 256;
  std::vector<uint8_t> rgba(size * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
      int cell = cellAt(u, v);
      const float* q = blurAtlasQuads + 8 * cell;
      float cu = (u - q[0]) / (q[2] - q[0]) - 0.5f, cv = (v - q[1]) / (q[5] - q[1]) - 0.5f;
      float r = std::sqrt(cu * cu + cv * cv);
      float soft = 0.01f + 0.05f * cell;
      float a = std::clamp((0.3f - r) / soft + 0.5f, 0.0f, 1.0f);
      uint8_t* p = rgba.data() + (y * size + x) * 4;
      p[0] = p[1] = p[2] = 255;
      p[3] = static_cast<uint8_t>(a * 255.0f);
    }
  }
  texture = vornTestTexture(rgba, size);
  return &texture;
}

struct FeedbackVertex {
  float x, y, z, r, g, b, a, s, t;
};
using FeedbackPolygon = std::vector<FeedbackVertex>;

// Runs vornParticles in feedback mode and returns its polygons in drawing order.
std::vector<FeedbackPolygon> feedbackParticles(const std::vector<Vec3>& positions,
                                               const std::vector<float>& sizes,
                                               const std::vector<Vec3>& colours,
                                               const Camera& camera, float focusRange) {
  std::vector<GLfloat> buffer(positions.size() * 2 * 40 + 64);
  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
  glRenderMode(GL_FEEDBACK);
  vornParticles(positions.data(), sizes.data(), colours.data(), static_cast<int>(positions.size()),
                &camera, cellAtlas(), focusRange, 1.0f, 1.0f, 0x2000);
  GLint used = glRenderMode(GL_RENDER);
  std::vector<FeedbackPolygon> polygons;
  EXPECT_GE(used, 0) << "feedback buffer overflow";
  for (GLint i = 0; i < used;) {
    GLint token = static_cast<GLint>(buffer[i++]);
    if (token != GL_POLYGON_TOKEN) {
      ADD_FAILURE() << "unexpected feedback token " << token;
      break;
    }
    int count = static_cast<int>(buffer[i++]);
    FeedbackPolygon polygon;
    for (int v = 0; v < count; ++v, i += 11) {
      const GLfloat* f = buffer.data() + i;
      polygon.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]});
    }
    polygons.push_back(polygon);
  }
  return polygons;
}

// An orthographic view in which a particle's depth key is z + 1 (eye at z = -1 looking at the
// origin) and the billboard axes are x and y.
Camera orthoSetup() {
  vornResetState();
  vornOrtho();
  Camera camera = vornCameraDefault(1.0f);
  return camera;
}

}  // namespace

TEST_F(Particles, BlurLevelTable) {
  struct Case {
    float key, focus, level;
  } cases[] = {
      {1.0f, 1.0f, 0.0f},   {1.5f, 0.2f, 2.5f}, {0.5f, 1.0f, 0.5f}, {2.0f, 0.5f, 2.0f},
      {100.0f, 1.0f, 9.0f}, {10.0f, 1.0f, 9.0f}, {9.5f, 1.0f, 8.5f},
      // Behind the viewer, and exactly in the eye plane (where the formula divides by 0).
      {-3.0f, 1.0f, 0.0f},  {0.0f, 1.0f, 0.0f}, {-0.0f, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(vornParticleBlurLevel(c.key, c.focus), c.level) << c.key << " " << c.focus;
  }
}

TEST_F(Particles, BackToFrontAcrossTheBatchBorderWithFixedSpinsAndNoPerFrameGrowth) {
  // 1025 particles at distinct depths in scrambled order.
  const int count = 1025;
  std::vector<Vec3> positions(count), colours(count, Vec3{1, 1, 1});
  std::vector<float> sizes(count, 0.03f);
  for (int k = 0; k < count; ++k) {
    int slot = (k * 389) % count;  // a permutation of 0..1024
    positions[k] = Vec3{-0.8f + 1.6f * ((k * 7) % 64) / 64.0f, -0.8f + 1.6f * ((k * 13) % 64) / 64.0f,
                        -0.95f + 1.9f * slot / count};
  }
  Camera camera = orthoSetup();

  vornResetSpinTables();
  const uint32_t before = vornRandState;
  const uint32_t scratchBefore = vornScratchInUse();
  std::vector<FeedbackPolygon> first = feedbackParticles(positions, sizes, colours, camera, 1.0f);
  EXPECT_TRUE(vornSpinTablesFilled());
  EXPECT_EQ(vornRandState, vornRandStateAfter(before, 1024)) << "1024 draws for the spin table";
  EXPECT_EQ(vornScratchInUse(), scratchBefore) << "scratch memory given back";
  EXPECT_EQ(vornQuadIndexCount(), 4096);

  // One quad per particle (the driver may hand it back as two triangles).
  ASSERT_TRUE(first.size() == static_cast<size_t>(count) || first.size() == 2u * count)
      << first.size();
  const int perParticle = static_cast<int>(first.size()) / count;
  // Farthest first: window depth never increases along the stream, across the batch border too.
  std::vector<float> depths;
  for (size_t p = 0; p < first.size(); p += perParticle) depths.push_back(first[p][0].z);
  for (size_t i = 1; i < depths.size(); ++i) ASSERT_LE(depths[i], depths[i - 1]) << i;
  EXPECT_LT(depths[1023] - depths[1024], 0.01f);

  // Each particle's corners follow its own spin-table entry: spinRand[k] = k-th draw.
  std::vector<int> order(count);
  for (int k = 0; k < count; ++k) order[k] = k;
  std::sort(order.begin(), order.end(),
            [&](int a, int b) { return positions[a].z > positions[b].z; });
  uint32_t state = before;
  std::vector<int> draws(1024);
  for (int i = 0; i < 1024; ++i) {
    state = state * 69069u + 1u;
    draws[i] = static_cast<int>(state >> 17);
  }
  for (int i : {0, 1, 500, 1023, 1024}) {
    int k = order[i];
    int r = draws[k % 1024] % 1024;
    double angle = 2.0 * M_PI * r / 1024 - M_PI / 4;
    float s = 0.03f * static_cast<float>(std::sin(angle)), c = 0.03f * static_cast<float>(std::cos(angle));
    const Vec3& p = positions[k];
    const float expected[4][2] = {{p.x + s, p.y + c}, {p.x + c, p.y - s}, {p.x - s, p.y - c},
                                  {p.x - c, p.y + s}};
    for (const auto& corner : expected) {
      bool found = false;
      for (int q = 0; q < perParticle; ++q) {
        for (const FeedbackVertex& v : first[i * perParticle + q]) {
          if (std::fabs(v.x - (corner[0] + 1) * 32) < 0.01f &&
              std::fabs(v.y - (corner[1] + 1) * 32) < 0.01f)
            found = true;
        }
      }
      EXPECT_TRUE(found) << "particle " << k << " corner (" << corner[0] << ", " << corner[1] << ")";
    }
  }

  // The next frame: no more draws, no growth, the same geometry for every particle number.
  std::vector<FeedbackPolygon> second = feedbackParticles(positions, sizes, colours, camera, 1.0f);
  EXPECT_EQ(vornRandState, vornRandStateAfter(before, 1024));
  EXPECT_EQ(vornQuadIndexCount(), 4096);
  ASSERT_EQ(second.size(), first.size());
  for (size_t p = 0; p < first.size(); ++p) {
    ASSERT_EQ(second[p].size(), first[p].size());
    for (size_t v = 0; v < first[p].size(); ++v) {
      ASSERT_EQ(second[p][v].x, first[p][v].x);
      ASSERT_EQ(second[p][v].y, first[p][v].y);
    }
  }
}

TEST_F(Particles, CellsAndWeightsFollowTheDepthKey) {
  Camera camera = orthoSetup();
  const float focus = 0.2f;
  // Keys 1 (in focus), 1 + 2.5 x focus, 0.5 (nearer), and behind the viewer (key -0.5 -> level 0).
  std::vector<Vec3> positions = {{-0.5f, 0, 0.0f}, {0.5f, 0, 0.5f}, {0, 0.5f, -0.5f}, {0, -0.5f, -1.5f}};
  std::vector<float> sizes(4, 0.1f);
  std::vector<Vec3> colours(4, Vec3{1, 1, 1});
  std::vector<FeedbackPolygon> polygons = feedbackParticles(positions, sizes, colours, camera, focus);
  // The particle behind the viewer is outside this ortho volume and clipped away: three remain.
  struct Expect {
    float x;  // window x of the centre
    int cell;
    float weight;
  } expected[] = {{48, 2, 0.5f}, {16, 0, 1.0f}, {32, 2, 0.5f}};  // back to front
  // key 0.5: level |1 - 0.5| / 0.2 = 2.5 as well.
  std::vector<FeedbackPolygon> quads;
  for (const FeedbackPolygon& p : polygons) {
    if (quads.empty() || std::fabs(quads.back()[0].z - p[0].z) > 1e-4f) quads.push_back(p);
    else quads.back().insert(quads.back().end(), p.begin(), p.end());
  }
  ASSERT_EQ(quads.size(), 3u);
  for (size_t i = 0; i < quads.size(); ++i) {
    float sx = 0, minS = 1, maxS = 0, minT = 1, maxT = 0;
    for (const FeedbackVertex& v : quads[i]) {
      sx += v.x;
      minS = std::min(minS, v.s);
      maxS = std::max(maxS, v.s);
      minT = std::min(minT, v.t);
      maxT = std::max(maxT, v.t);
      EXPECT_NEAR(v.a, expected[i].weight, 1e-6);
    }
    EXPECT_NEAR(sx / quads[i].size(), expected[i].x, 0.01);
    const float* q = blurAtlasQuads + 8 * expected[i].cell;
    EXPECT_EQ(minS, q[0]);
    EXPECT_EQ(maxS, q[2]);
    EXPECT_EQ(minT, q[1]);
    EXPECT_EQ(maxT, q[5]);
  }
}

TEST_F(Particles, CrossfadeShowsTheTwoCellsAndTheTint) {
  struct Case {
    float eyeDistance, z;  // key = (z + d) / d
    Vec3 tint;
    int cellA, cellB;  // shown half and half (the same cell twice: shown alone)
  } cases[] = {
      {1.0f, 0.0f, {1, 1, 1}, 0, 0},     // key 1: cell 0 alone
      {1.0f, 0.5f, {1, 1, 1}, 2, 3},     // key 1.5, focus 0.2: level 2.5
      {1.0f, 0.5f, {1, 0, 0}, 2, 3},     // tinted red by the vertex colour
      {0.1f, 0.9f, {1, 1, 1}, 9, 9},     // key 10: level 9, the last cell alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << (c.z + c.eyeDistance) / c.eyeDistance);
    Camera camera = orthoSetup();
    camera.eye = Vec3{0, 0, -c.eyeDistance};
    Vec3 position{0, 0, c.z};
    float size = 0.5f;
    vornParticles(&position, &size, &c.tint, 1, &camera, cellAtlas(), 0.2f, 1.0f, 1.0f, 0x2001);
    std::vector<uint8_t> pixel = vornTestReadPixels(32, 32, 1, 1);
    for (int ch = 0; ch < 3; ++ch) {
      float tint = ch == 0 ? c.tint.x : ch == 1 ? c.tint.y : c.tint.z;
      float expected = tint * (palette[c.cellA][ch] + palette[c.cellB][ch]) * 0.5f;
      EXPECT_NEAR(pixel[ch], expected, 2.0) << "channel " << ch;
    }
  }
}

TEST_F(Particles, CountZeroDrawsNothingAndLeavesTheTablesUnfilled) {
  vornResetSpinTables();
  uint32_t before = vornRandState;
  Camera camera = orthoSetup();
  vornParticles(nullptr, nullptr, nullptr, 0, &camera, cellAtlas(), 1.0f, 1.0f, 1.0f, 0x2000);
  EXPECT_FALSE(vornSpinTablesFilled());
  EXPECT_EQ(vornRandState, before);
  vornFillSpinTables();
  EXPECT_TRUE(vornSpinTablesFilled());
  EXPECT_EQ(vornRandState, vornRandStateAfter(before, 1024));
  vornFillSpinTables();
  EXPECT_EQ(vornRandState, vornRandStateAfter(before, 1024)) << "filled once only";
}

TEST_F(Particles, MoreThanTheSortCapacityIsFatalBeforeAnyWrite) {
  EXPECT_EXIT(
      {
        std::vector<Vec3> positions(100001, Vec3{0, 0, 0});
        std::vector<float> sizes(100001, 1.0f);
        Camera camera = vornCameraDefault(1.0f);
        vornParticles(positions.data(), sizes.data(), positions.data(), 100001, &camera,
                      cellAtlas(), 1.0f, 1.0f, 1.0f, 0x2000);
        std::exit(0);
      },
      testing::ExitedWithCode(1), "dumbass");
}

TEST_F(Particles, PictureOfParticlesAtKnownDepths) {
  // (The test context is kept: textures belong to it.) A square view, aspect 1.
  const int width = 64, height = 64;
  vornResetState();
  Camera camera = vornCameraDefault(4.0f);
  vornCameraApply(&camera);
  // Keys (z + 4) / 4: 0.5, 1, 1.5, 2.5; focus range 0.5 -> levels 1, 0, 1, 3. One particle per
  // quarter of the picture (the view looks along +z, so +x is on the left), each disc about
  // 8 pixels in radius.
  const float distances[4] = {2, 4, 6, 10};
  const float columns[4] = {16, 48, 16, 48}, rows[4] = {48, 48, 16, 16};
  Vec3 positions[4];
  float sizes[4];
  for (int i = 0; i < 4; ++i) {
    positions[i] = Vec3{-(columns[i] - 32) / 32 * distances[i], (rows[i] - 32) / 32 * distances[i],
                        distances[i] - 4};
    sizes[i] = 0.6f * distances[i];
  }
  const Vec3 colours[4] = {{1, 0.2f, 0.2f}, {1, 1, 1}, {0.2f, 1, 0.2f}, {0.3f, 0.5f, 1}};
  vornParticles(positions, sizes, colours, 4, &camera, discAtlas(), 0.5f, 1.0f, 1.0f, 0x2000);

  std::vector<uint8_t> pixels = vornTestReadPixels(0, 0, width, height);
  std::vector<uint8_t> flipped(pixels.size());
  for (int y = 0; y < height; ++y)
    std::copy_n(pixels.data() + (height - 1 - y) * width * 4, width * 4, flipped.data() + y * width * 4);
  vornTestWritePng(vornTestOutputPath("particles.png"), flipped.data(), width, height);

  // Each centre shows its own colour. Count soft pixels (lit, but clearly below the centre's
  // level) around each: the particle in focus has the thinnest rim.
  double rimShare[4];
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(testing::Message() << "particle " << i);
    int cx = static_cast<int>(columns[i]), cy = static_cast<int>(rows[i]);
    const uint8_t* centre = pixels.data() + (cy * width + cx) * 4;
    const float tint[3] = {colours[i].x, colours[i].y, colours[i].z};
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(centre[ch], 255 * tint[ch], 12) << "channel " << ch;
    const int ch = tint[0] >= tint[1] ? (tint[0] >= tint[2] ? 0 : 2) : (tint[1] >= tint[2] ? 1 : 2);
    const int full = centre[ch];
    int lit = 0, soft = 0;
    for (int y = cy - 15; y <= cy + 15; ++y) {
      for (int x = cx - 15; x <= cx + 15; ++x) {
        int g = pixels[(y * width + x) * 4 + ch];
        if (g > 8) ++lit;
        if (g > 8 && g < full - 25) ++soft;
      }
    }
    ASSERT_GT(lit, 100);
    rimShare[i] = static_cast<double>(soft) / lit;
  }
  EXPECT_LT(rimShare[1], rimShare[0]);
  EXPECT_LT(rimShare[1], rimShare[2]);
  EXPECT_LT(rimShare[0], rimShare[3]);
  EXPECT_LT(rimShare[2], rimShare[3]);
}

namespace {
// A blur atlas made the production's way (with its footprint) from a soft disc of alpha.
Texture* footprintAtlas() {
  static Texture* atlas = nullptr;
  if (atlas) return atlas;
  const int size = 64;
  std::vector<uint8_t> rgb(size * size * 3), alpha(size * size * 3);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float u = (x + 0.5f) / size - 0.5f, v = (y + 0.5f) / size - 0.5f;
      const float d = std::sqrt(u * u + v * v);
      uint8_t* p = &rgb[(y * size + x) * 3];
      p[0] = 230, p[1] = static_cast<uint8_t>(120 + 2 * y), p[2] = static_cast<uint8_t>(4 * x);
      uint8_t* q = &alpha[(y * size + x) * 3];
      q[0] = q[1] = q[2] = static_cast<uint8_t>(std::clamp((0.32f - d) * 1500.0f, 0.0f, 255.0f));
    }
  const std::string colourPath = vornTestOutputPath("fixture-particle64.jpg");
  const std::string alphaPath = vornTestOutputPath("fixture-particle64-alpha.jpg");
  vornTestWriteJpeg(colourPath, rgb.data(), size, size, 3);
  vornTestWriteJpeg(alphaPath, alpha.data(), size, size, 3);
  atlas = vornBlurAtlas(colourPath.c_str(), alphaPath.c_str(), 1.0f, 0);
  return atlas;
}

// Particles from near the eye to far behind the focus, large and small.
struct TestCloud {
  std::vector<Vec3> positions, colours;
  std::vector<float> sizes;
};
TestCloud testCloud() {
  TestCloud cloud;
  for (int i = 0; i < 24; ++i) {
    const float depth = 1.0f + 0.9f * i;  // from the eye, which sits at z = -4
    const float angle = 0.7f * i;
    cloud.positions.push_back(Vec3{0.35f * depth * std::cos(angle), 0.3f * depth * std::sin(angle),
                                   depth - 4.0f});
    cloud.sizes.push_back(0.3f * depth + 0.5f * (i % 3));
    cloud.colours.push_back(Vec3{0.5f + 0.02f * i, 0.9f - 0.03f * i, 0.6f});
  }
  return cloud;
}
}  // namespace

TEST_F(Particles, QuadsCutToTheirFootprintDrawTheSamePicture) {
  Texture* atlas = footprintAtlas();
  ASSERT_NE(atlas->footprint, nullptr);
  Texture whole = *atlas;  // the same texture, with no footprint: whole quads
  whole.footprint = nullptr;
  const TestCloud cloud = testCloud();
  auto draw = [&](const Texture* texture) {
    vornResetState();
    Camera camera = vornCameraDefault(4.0f);
    vornCameraApply(&camera);
    vornParticles(cloud.positions.data(), cloud.sizes.data(), cloud.colours.data(),
                  static_cast<int>(cloud.positions.size()), &camera, texture, 1.5f, 1.0f, 1.0f,
                  0x2000);
    return vornTestReadPixels(0, 0, 64, 64);
  };
  const std::vector<uint8_t> cut = draw(atlas), full = draw(&whole);
  std::vector<uint8_t> side(128 * 64 * 4);
  for (int y = 0; y < 64; ++y) {
    std::copy_n(full.data() + (63 - y) * 64 * 4, 64 * 4, side.data() + y * 128 * 4);
    std::copy_n(cut.data() + (63 - y) * 64 * 4, 64 * 4, side.data() + (y * 128 + 64) * 4);
  }
  vornTestWritePng(vornTestOutputPath("particles_whole_and_cut.png"), side.data(), 128, 64);
  int largest = 0;
  long differing = 0, lit = 0;
  for (size_t i = 0; i < cut.size(); ++i) {
    if (i % 4 == 3) continue;
    largest = std::max(largest, std::abs(cut[i] - full[i]));
    differing += cut[i] != full[i];
    lit += full[i] > 16;
  }
  std::printf("whole and cut quads: largest difference %d, channels differing %ld of %ld lit\n",
              largest, differing, lit);
  EXPECT_GT(lit, 2000) << "the particles cover little of the view";
  // Cutting a quad moves its triangles: the rounding of the coordinates across them, and with
  // it a filter weight or the mipmap level of a pixel, may change. A cut into what shows would
  // differ along the quads' edges, pixel after pixel.
  EXPECT_LE(largest, 8);
  EXPECT_LE(differing, 60);

  // The geometry: every quad inside its whole square, and far less of it drawn.
  const float modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -4, 1};
  Camera camera = vornCameraDefault(4.0f);
  const int n = static_cast<int>(cloud.positions.size());
  std::vector<int32_t> numbers(n);
  std::vector<float> keys(n);
  ParticleBatch batch = vornParticleSetup(cloud.positions.data(), cloud.sizes.data(),
                                          cloud.colours.data(), n, &camera, atlas, 1.5f, 1.0f,
                                          1.0f, 0x2000, modelview, numbers.data(), keys.data());
  auto area = [](const Vec3* q) {
    const Vec3 a{q[1].x - q[0].x, q[1].y - q[0].y, q[1].z - q[0].z};
    const Vec3 b{q[3].x - q[0].x, q[3].y - q[0].y, q[3].z - q[0].z};
    return std::sqrt(vornDot(&a, &a) * vornDot(&b, &b));
  };
  double areas[2] = {0, 0};
  for (int trimmed = 0; trimmed < 2; ++trimmed) {
    batch.pixelsPerUnit = trimmed ? 32.0f : 0.0f;  // a 64-pixel view with a 90 degree field
    void* mark = tempmalloc(0);
    ParticleGeometry geometry;
    vornParticleGeometry(&batch, numbers.data(), keys.data(), n, &geometry);
    for (int i = 0; i < n; ++i) {
      areas[trimmed] += area(geometry.corners + 4 * i);
      const Vec3& centre = cloud.positions[numbers[i]];
      for (int j = 0; j < 4; ++j) {
        const Vec3& corner = geometry.corners[4 * i + j];
        const Vec3 d{corner.x - centre.x, corner.y - centre.y, corner.z - centre.z};
        EXPECT_LE(std::sqrt(vornDot(&d, &d)), cloud.sizes[numbers[i]] * 1.0001f)
            << "particle " << numbers[i] << " corner " << j;
      }
    }
    tmpfree(mark);
  }
  EXPECT_LT(areas[1], 0.7 * areas[0]) << "the quads were hardly cut";
}

TEST_F(Particles, QuadsAtOneDepthAreDrawnWholeSoTheirTieStays) {
  // Pairs of particles of two sizes in one place: the same distance, overlapping. Where both
  // quads cover a pixel, the depth test decides between the two on the last bits of the depth
  // across their triangles; cut quads would turn that tie another way somewhere, drawing the
  // other particle there.
  Texture* atlas = footprintAtlas();
  Texture whole = *atlas;
  whole.footprint = nullptr;
  std::vector<Vec3> positions, colours;
  std::vector<float> sizes;
  for (int pair = 0; pair < 6; ++pair) {
    const float depth = 2.0f + 0.7f * pair, x = -1.2f + 0.45f * pair;
    for (int side = 0; side < 2; ++side) {
      positions.push_back(Vec3{x, 0.13f * pair - 0.4f, depth - 4.0f});
      sizes.push_back(0.55f + 0.23f * side);
      colours.push_back(side ? Vec3{0.95f, 0.3f, 0.2f} : Vec3{0.1f, 0.4f, 0.95f});
    }
  }
  auto draw = [&](const Texture* texture) {
    vornResetState();
    Camera camera = vornCameraDefault(4.0f);
    vornCameraApply(&camera);
    // A view turned a little about every axis, as the production's are: the corners' depths
    // then differ in their last bits.
    glRotatef(7.3f, 0.2f, 1.0f, 0.1f);
    vornParticles(positions.data(), sizes.data(), colours.data(),
                  static_cast<int>(positions.size()), &camera, texture, 1.5f, 1.0f, 1.0f, 0x2000);
    return vornTestReadPixels(0, 0, 64, 64);
  };
  const std::vector<uint8_t> cut = draw(atlas), full = draw(&whole);
  long differing = 0, lit = 0;
  for (size_t i = 0; i < cut.size(); ++i) {
    if (i % 4 == 3) continue;
    differing += cut[i] != full[i];
    lit += full[i] > 16;
  }
  EXPECT_GT(lit, 300) << "the pairs cover little of the view";
  EXPECT_EQ(differing, 0);
}
