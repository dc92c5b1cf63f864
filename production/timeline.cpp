// The timeline: one whole frame from the song position. Pass 1 renders the tunnel into
// sceneTarget; pass 2 rebuilds the picture from copies of it and image layers inside glow
// level 0; the glow stacks the chain over the letterboxed view; title and grain go on top.
#include <algorithm>

#include "music/songclock.h"
#include "engine/particles/particles.h"
#include "engine/render/compositor.h"
#include "platform/gl.h"
#include "production/production.h"
#include "production/scalars.h"
#include "shell/shell.h"

void (*productionPartMark)(ProductionPart part) = nullptr;
bool sceneWhereLayersRead = true;
const char* const productionPartNames[partCount] = {
    "shell", "tubes", "arms", "particles", "scene copy", "layers", "glow", "title and grain"};

namespace {

// The standard window onto sceneTarget (texture space): a slightly enlarged, upside-down copy.
const float sceneU = -0.175f, sceneV = -0.125f, sceneScale = 0.5625f;
const DrawFlags additive = 1344;         // 0x540: GL_ONE, GL_ONE; no depth test, no culling
const DrawFlags additiveClamped = 1346;  // the same with clamped coordinates
const DrawFlags multiply = 4416;         // 0x1140: GL_ZERO, GL_SRC_COLOR

// The bass level of the version with fewer flashes, from the decoded song around the audible
// frame (the one the spectrum was taken at): the same for a frame live, alone or in a capture.
float smoothedBass() {
  const int64_t frame = vornSongFrame(), songFrames = vornSongFrameCount();
  int64_t first, count;
  gentleBassSpan(&first, &count);
  // Only the frames within the song are asked for; those outside it count as silence.
  const int64_t from = std::max<int64_t>(0, frame + first);
  const int64_t to = std::min(songFrames, frame + first + count);
  const int16_t* pcm = to > from ? vornSongPcmFrames(from, to - from) : nullptr;
  if (!pcm) return 0.0f;
  return gentleBassLevel(pcm, to - from, frame - from);
}

}  // namespace

void productionFrame() {
  productionMark(partShell);
  const float t = vornSongTime();
  vornSpectrumUpdate();
  productionFrameAt(t);
}

void productionFrameAt(float t) {
  vornResetState();
  activeTarget = sceneTarget;
  const float phrase = phraseCurve(t);
  const float bass = fewerFlashes ? smoothedBass() : bassLevel(spectrum);
  const float pulse = beatPulse(t);

  // The picture's layers, said first: they decide which part of the scene reaches the frame.
  const float jit = fewerFlashes ? gentleJitter(t, phrase) : jitter(t, phrase);
  // The shifted offsets are formed in double and rounded once, like every other layer value.
  const double jitD = jit;
  const float redU = static_cast<float>(-0.175 - 0.0175 * jitD);
  const float blueU = static_cast<float>(-0.175 + 0.0175 * jitD);
  const float violetU = static_cast<float>(-0.175 + 0.0075 * jitD);
  const float magentaU = static_cast<float>(-0.175 - 0.0075 * jitD);
  SpriteLayer layers[10];
  int count = 0;
  // 1-3: the scene, a red copy shifted one way and a blue copy the other, following the bass.
  layers[count++] = vornTintedLayer(sceneTarget, sceneU, sceneV, 1, sceneScale, -sceneScale, 0,
                                    1, 1, 1, bass, additive);
  layers[count++] = vornTintedLayer(sceneTarget, redU, sceneV, 1, sceneScale, -sceneScale, 0, 1,
                                    0, 0, bass, additive);
  layers[count++] = vornTintedLayer(sceneTarget, blueU, sceneV, 1, sceneScale, -sceneScale, 0,
                                    0, 0, 1, bass, additive);
  // 4: zoomed and spinning, red and blue swapping every two beats.
  layers[count++] = vornTintedLayer(
      sceneTarget, sceneU, sceneV, 1, 0.421875f, -0.421875f,
      static_cast<float>((static_cast<double>(t) + jit) * 360.0), layer4Red(t), 0.975f,
      layer4Blue(t), bass, additiveClamped);
  // 5: multiplies everything so far by horizontal streaks (each row samples almost one column).
  layers[count++] = vornTintedLayer(sceneTarget, sceneU, sceneV, 1, 0.0005625f, -sceneScale, 0,
                                    1, 1, 1, bass, multiply);
  // 6-7: violet copies in quadrature, fading out towards pattern 32.
  layers[count++] = vornTintedLayer(sceneTarget, violetU, sceneV, 1, sceneScale, -sceneScale, 0,
                                    0.25f, 0.125f, 0.5f, layer6Alpha(t, bass), additive);
  layers[count++] = vornTintedLayer(sceneTarget, magentaU, sceneV, 1, sceneScale, -sceneScale,
                                    0, 0.5f, 0.125f, 0.25f, layer7Alpha(t, bass), additive);
  // 8: the cyan spiral; its alpha goes negative late in a window and then adds nothing.
  if (spiralWindow(t))
    layers[count++] = vornTintedLayer(spiralImage, 0, 0, 1, 0.75f, -0.75f,
                                      static_cast<float>(3240.0 * t), 0.5f, 1, 1,
                                      fewerFlashes ? gentleSpiralAlpha(t) : spiralAlpha(t),
                                      additive);
  // 9: green-tinted slides, a new one on every beat.
  if (slideWindow(t))
    layers[count++] = vornTintedLayer(slideImages[slideIndex(t)], 0, 0, 1, 0.75f, -0.75f, 0,
                                      0.5f, 1, 0.5f,
                                      fewerFlashes ? gentleSlideAlpha(t) : slideAlpha(t),
                                      additive);
  // 10: a green copy the other way up, fading in over the whole song.
  layers[count++] = vornTintedLayer(sceneTarget, sceneU, sceneV, 1, sceneScale, sceneScale, 0,
                                    0.5f, 0.75f, 0.5f, greenCopyAlpha(t), additiveClamped);

  // The scene is drawn and copied only where the layers read it (the scissor test stays on
  // until the next reset). Every call still happens, so the frame's state and the shared
  // random generator move on as in a whole scene.
  int region[4];
  const bool regionKnown =
      sceneWhereLayersRead && vornLayersReadRegion(layers, count, sceneTarget, region);
  if (regionKnown) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(region[0], region[1], region[2], region[3]);
  }
  drawTunnelScene(sceneTime(t, pulse, phrase), t, phrase,
                  fewerFlashes ? gentleKick(pulse) : kick(pulse));
  productionMark(partSceneCopy);
  if (regionKnown)
    vornCopyRegionToTexture(sceneTarget, region);
  else
    vornCopyToTexture(sceneTarget);
  productionMark(partLayers);

  vornResetState();
  activeTarget = &glowChain->levels[0];
  vornComposeLayers(layers, count);

  productionMark(partGlow);
  const float glowColour[4] = {0.95f, 0.95f, 0.95f, 1.0f};
  // With fewer flashes the glow stops at gentleGlowLevels, the same share of the picture at
  // every size; the chain's own count comes back once the frame is drawn.
  const int glowLevels = glowChain->count;
  if (fewerFlashes) glowChain->count = std::min(glowLevels, gentleGlowLevels);
  vornBlurChain(glowChain, 1, 1.0f, 2, glowColour);
  activeTarget = nullptr;
  // The title and the grain sit on the finished glow: they do not glow themselves.
  SpriteLayer title;
  const int titles = titleWindow(t) ? 1 : 0;
  if (titles)
    title = vornSpriteLayer(titleImage, 0, 0, 1, static_cast<float>(1.5 - 0.1 * t),
                            static_cast<float>(0.1 * t - 1.33333333), 0, titleAlpha(t),
                            additiveClamped);
  const GrainPlacement grain = vornGrainPlacement();
  if (vornComposeWithShaders()) {
    // One pass: the glow's levels, the title and the grain.
    vornDrawChainWithOverlays(glowChain, 1.0f, 0, &title, titles, grain);
    productionMark(partOverlays);
  } else {
    vornDrawChain(glowChain, 1.0f, 0);
    productionMark(partOverlays);
    if (titles && vornLayerChangesPicture(title)) vornDrawSpriteLayer(title);
    vornDrawGrain(grain);
  }
  glowChain->count = glowLevels;
  // The finished frame goes to the driver at once (a swap would send it; an off-screen one
  // does not), so that its last passes are drawn while the next frame is prepared.
  glFlush();
  productionMark(partCount);
}
