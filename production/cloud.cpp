// The particle cloud: 8000 dust sprites recomputed from the scene time alone on every call,
// then depth-sorted and drawn by the particle renderer.
#include "engine/particles/particles.h"
#include "production/production.h"
#include "production/scalars.h"

Vec3 particlePositions[particleCount];

// Fixed arrays: the cloud allocates nothing per frame.
static float particleSizes[particleCount];
static Vec3 particleColours[particleCount];

void drawParticleCloud(float a, float kick, Camera camera) {
  computeParticleCloud(a, particlePositions, particleSizes, particleColours);
  // The scene's camera: the depth of field focuses at the target's distance. Brightness
  // follows the kick: 1.5 * kick = 2.25 * beatPulse^2.
  vornParticles(particlePositions, particleSizes, particleColours, particleCount, &camera,
                dustAtlas, 1.0f, 1.0f, 1.5f * kick, 0x2000);
}
