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
void precalcSceneAssets();
void generateCloudTexture(Texture* texture);
void productionFrame();
void drawTunnelScene(float sceneTime, float t, float phraseCurve, float kick);
void drawCubeArms(float sceneTime);
void drawParticleCloud(float sceneTime, float kick, Camera camera);

// The frame-time split that --timedemo prints: seconds spent in the scene pass (tunnel and its
// copy), in the layers and glow, and in the rest (title, grain). Null in normal play; when set,
// productionFrame waits for the GL at each boundary so the time lands where the work was.
struct ProductionTimings {
  double scene, layers, rest;
  long frames;
};
extern ProductionTimings* productionTimings;
