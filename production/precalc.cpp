// The asset table: every texture, target and mesh the frames draw, created once, in a fixed
// order, before the music starts.
//
// The order is part of the picture: the shared random generator is advanced by the cloud fill
// and the grain texture, so moving a row changes the grain of every frame.
#include <cstdint>
#include <vector>

#include "platform/gl.h"
#include "production/production.h"
#include "shell/options.h"
#include "shell/shell.h"

Texture* titleImage = nullptr;
Texture* darkenerImage = nullptr;
Texture* spiralImage = nullptr;
Texture* slideImages[6] = {};
Mesh* sphereMesh = nullptr;
Mesh* tubeMesh = nullptr;
Mesh* cubeMesh = nullptr;
Texture* coronaImage = nullptr;
Texture* magflowImage = nullptr;
Texture* dustAlphaImage = nullptr;
Texture* dustDiskImage = nullptr;
Texture* quenAtlas = nullptr;
Texture* dustAtlas = nullptr;
Texture* dustDiskImage2 = nullptr;
TargetChain* glowChain = nullptr;
Texture* sceneTarget = nullptr;
// The picture glowChain and sceneTarget were made for.
static PictureRect targetsMadeFor{};
Texture* cloudTexture = nullptr;
// grainTexture belongs to the sprite module, which owns the overlay that draws it.
Mesh* gridPlaneFine = nullptr;
Mesh* gridPlaneCoarse = nullptr;
Mesh* unitPlane = nullptr;

namespace {

// Files are named as the table names them ("data/b4.jpg"); --data DIR moves the whole set, and
// a missing file's fatal text then names the path under DIR.
Texture* image(const char* name) {
  return vornTextureFromFile(vornDataPath(name), vornVec3(1.0f, 1.0f, 1.0f), 0);
}

Texture* blurAtlas(const char* colour, const char* alpha) {
  // vornDataPath's texts stay valid for several calls: both paths can be passed at once.
  return vornBlurAtlas(vornDataPath(colour), vornDataPath(alpha), 1.0f, 0);
}

}  // namespace

// The first cube and tube, once replaced: held here like every asset (never freed), so that a
// leak checker sees them as owned rather than lost. (volatile: stores to a static that is never
// read would be optimised away.)
static Mesh* volatile replacedMeshes[2];

void precalcSceneAssets() {
  sphereMesh = vornSphere(32, 32, 0);
  // The first cube and tube are replaced at the end of the precalc; they stay allocated and
  // undrawn, but their builds still count on the loading bar.
  tubeMesh = replacedMeshes[0] = vornTube(24, 8, 0);
  cubeMesh = replacedMeshes[1] = vornBox(1.0f, 0x1);
  coronaImage = image("data/corona.jpg");
  magflowImage = image("data/magflow.jpg");
  dustAlphaImage = image("data/dustalpha.jpg");
  dustDiskImage = image("data/dustdiskm.jpg");
  quenAtlas = blurAtlas("data/quen_04c.jpg", "data/quen_05a.jpg");
  dustAtlas = blurAtlas("data/dustcolor.jpg", "data/dustalpha2.jpg");
  dustDiskImage2 = image("data/dustdiskm.jpg");  // a second, separate texture of the same file
}

void generateCloudTexture(Texture* texture) {
  // One draw per texel, rows outer; the values are never used, but the draws are kept: they
  // decide the generator's state when the grain texture is made next.
  const int size = 128;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) (void)vornRand();
  std::vector<uint8_t> texels(static_cast<size_t>(size) * size * 4, 0);
  vornBindTexture(texture, 0);
  for (int level = 0, s = size; s >= 1; ++level, s /= 2)
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, s, s, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texels.data());
}

void productionPrecalc() {
  titleImage = image("data/title.jpg");
  darkenerImage = image("data/darkener.jpg");
  spiralImage = image("data/spiral2.jpg");
  static const char* const slides[6] = {"data/b1.jpg", "data/b2.jpg", "data/b3.jpg",
                                        "data/b4.jpg", "data/b5.jpg", "data/b6.jpg"};
  for (int i = 0; i < 6; ++i) slideImages[i] = image(slides[i]);
  precalcSceneAssets();
  glowChain = vornCreateTargetChain();
  sceneTarget = vornCreateRenderTarget();
  targetsMadeFor = vornPicture();
  cloudTexture = vornSolidTexture(128, 128, 0, 0, 0, 0, vornVec3(1.0f, 1.0f, 1.0f), 0);
  generateCloudTexture(cloudTexture);
  grainTexture = vornNoiseTexture(256, 256, 0x20);
  gridPlaneFine = vornGrid(16, 16, vornVec3(5.0f, 10.0f, 5.0f), 0);
  gridPlaneCoarse = vornGrid(16, 16, vornVec3(10.0f, 10.0f, 10.0f), 0);
  unitPlane = vornGrid(1, 1, vornVec3(1.0f, -1.0f, 1.0f), 0);
  cubeMesh = vornBox(1.0f, 0x8000);  // flat shaded: the frames see this cube
  tubeMesh = vornTube(24, 8, 0);
}

bool productionFollowPicture() {
  const PictureRect picture = vornPicture();
  if (!sceneTarget || (picture.width == targetsMadeFor.width && picture.height == targetsMadeFor.height))
    return false;
  vornSetRenderTextureSize();
  vornFitTargetChain(glowChain);
  vornFitRenderTarget(sceneTarget);
  targetsMadeFor = picture;
  return true;
}
