// The precalc: 27 loading steps, the cloud fill's 16384 draws before the grain texture, the
// replaced meshes and the transparent cloud texture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/render/vecmath.h"
#include "platform/gl.h"
#include "production/production.h"
#include "shell/options.h"
#include "shell/shell.h"
#include "support/glcontext.h"

TEST(ProductionPrecalc, StepsDrawsAndSlots) {
  if (titleImage) GTEST_SKIP() << "the precalc already ran in this process";
  vornTestGLContext(160, 120);
  const char* data = std::getenv("VORN_DATA_DIR");
  vornOptions.dataDir = data ? data : VORN_TEST_SOURCE_DIR "/../data";
  windowWidth = 160;
  windowHeight = 120;
  viewFraction = 0.75f;
  renderTexWidth = vornPow2Ceil(windowWidth);
  renderTexHeight = vornPow2Ceil(static_cast<int>(windowHeight * viewFraction));
  playbackStarted = 0;
  loadingSteps = 2;  // the start-up's two spare textures
  vornRandState = 0;

  productionPrecalc();

  EXPECT_EQ(loadingSteps, 29);
  // The cloud fill draws once per texel of 128 x 128, the grain twice per texel of 256 x 256;
  // nothing else in the precalc draws.
  EXPECT_EQ(vornRandState, vornRandStateAfter(0, 16384 + 2 * 65536));
  Texture* all[] = {titleImage,   darkenerImage,  spiralImage,    slideImages[0], slideImages[5],
                    coronaImage,  magflowImage,   dustAlphaImage, dustDiskImage,  quenAtlas,
                    dustAtlas,    dustDiskImage2, sceneTarget,    cloudTexture,   grainTexture};
  for (Texture* t : all) ASSERT_NE(t, nullptr);
  EXPECT_NE(dustDiskImage->id, dustDiskImage2->id);  // one file, two textures
  ASSERT_NE(glowChain, nullptr);
  // The frames see the flat cube and the second tube.
  ASSERT_NE(cubeMesh, nullptr);
  EXPECT_EQ(cubeMesh->vertexCount, 24);
  EXPECT_EQ(tubeMesh->vertexCount, 225);
  EXPECT_EQ(sphereMesh->vertexCount, 33 * 33);
  EXPECT_EQ(gridPlaneFine->vertexCount, 17 * 17);
  EXPECT_EQ(unitPlane->vertexCount, 4);
  // Every level of the cloud texture is transparent black.
  glBindTexture(GL_TEXTURE_2D, cloudTexture->id);
  for (int level = 0, size = 128; size >= 1; ++level, size /= 2) {
    std::vector<uint8_t> texels(static_cast<size_t>(size) * size * 4, 7);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    for (uint8_t v : texels) ASSERT_EQ(v, 0) << "level " << level;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
