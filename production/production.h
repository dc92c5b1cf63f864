// The production: asset table, timeline and scenes.
#pragma once
#include "engine/render/mesh.h"
#include "engine/render/renderstate.h"
#include "engine/textures/texture.h"

// ---- asset slots, filled once by the precalc ---------------------------------------------
extern Texture* titleImage;
extern Texture* darkenerImage;
extern Texture* spiralImage;
extern Texture* slideImages[6];
extern Mesh* sphereMesh;
extern Mesh* tubeMesh;
extern Mesh* cubeMesh;
extern Texture* coronaImage;
extern Texture* magflowImage;
extern Texture* dustAlphaImage;
extern Texture* dustDiskImage;
extern Texture* quenAtlas;
extern Texture* dustAtlas;
extern Texture* dustDiskImage2;
extern TargetChain* glowChain;
extern Texture* sceneTarget;
extern Texture* cloudTexture;
extern Texture* grainTexture;
extern Mesh* gridPlaneFine;
extern Mesh* gridPlaneCoarse;
extern Mesh* unitPlane;

void productionPrecalc();
// A display that changed size while playing (a tiled or resized window, a page re-fitted to its
// screen or its pace): when the picture (vornPicture) is no longer the size the scene's target
// and the glow's chain were made for, makes them again for it, on the same textures, and returns
// true. The frames that follow are those of a display opened at the new size, byte for byte.
// A target made for another size would be drawn scaled, and one larger than a shrunken
// display would lose what its passes draw outside the back buffer.
bool productionFollowPicture();
// True (as it starts): the scene is drawn and copied only where the frame's layers read it.
// The tests clear it to hold that to the whole scene's frames.
extern bool sceneWhereLayersRead;
void precalcSceneAssets();
void generateCloudTexture(Texture* texture);
// One frame at the song's position (its clock and spectrum read first).
void productionFrame();
// One frame at song position t with the spectrum as it stands.
void productionFrameAt(float t);
// Draws, off screen, one frame of every shape the piece's frames take (which of its optional
// layers and parts they hold), so that every GL program and texture the piece uses is made and
// drawn with once before it starts: a driver finishes a program at its first draw, which would
// otherwise stall a frame in the middle of the piece. Leaves the shared random generator, the
// particles' spin table and the spectrum as it found them, so that no frame changes. A loading
// step after each frame. Returns the number of frames drawn.
int productionWarmUp();
// The frames productionWarmUp draws (and so its loading steps), without drawing them.
int productionWarmUpFrames();
void drawTunnelScene(float sceneTime, float t, float phraseCurve, float kick);
void drawCubeArms(float sceneTime);
void drawParticleCloud(float sceneTime, float kick, Camera camera);

// The parts of a frame, in drawing order. The timedemo splits its time by them and the fill
// benchmark (bench/fill.cpp) its fragment counts.
enum ProductionPart {
  partShell,      // the frame's set-up and the sphere shell
  partTubes,      // the corona and magflow tubes
  partArms,       // the cube arms
  partParticles,  // the particle cloud (nothing outside its windows)
  partSceneCopy,  // the scene into its texture
  partLayers,     // the picture's layers into glow level 0
  partGlow,       // the blur chain and the chain stacked over the view
  partOverlays,   // the title and the grain
  partCount       // marks the end of the frame's drawing
};
extern const char* const productionPartNames[partCount];
// Null in normal play. When set, productionFrame calls it as each part begins and with
// partCount when the frame's drawing ends, so that an observer can wait for the GL and read a
// clock or a counter at every boundary.
extern void (*productionPartMark)(ProductionPart part);
inline void productionMark(ProductionPart part) {
  if (productionPartMark) productionPartMark(part);
}
