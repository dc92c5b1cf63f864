// The particle cloud: 8000 dust sprites recomputed from the scene time alone on every call,
// then depth-sorted and drawn by the particle renderer.
#include <cmath>

#include "engine/particles/particles.h"
#include "production/production.h"
#include "production/scalars.h"
#include "shell/shell.h"

Vec3 particlePositions[particleCount];

// Fixed arrays: the cloud allocates nothing per frame.
static float particleSizes[particleCount];
static Vec3 particleColours[particleCount];

void drawParticleCloud(float a, float kick, Camera camera) {
  computeParticleCloud(a, particlePositions, particleSizes, particleColours);
  if (fewerFlashes) {
    // A sprite that passes the camera would cover the screen and, through the layers and the
    // glow, white it out: it shrinks and darkens away as it comes near. Its distance along the
    // viewing axis is what its size on the screen follows.
    Vec3 axis{camera.target.x - camera.eye.x, camera.target.y - camera.eye.y,
              camera.target.z - camera.eye.z};
    vornNormalize(&axis);
    const float tanHalfFov = static_cast<float>(std::tan(camera.fov * 0.5 * M_PI / 180.0));
    for (int n = 0; n < particleCount; ++n) {
      const Vec3& p = particlePositions[n];
      const Vec3 d{p.x - camera.eye.x, p.y - camera.eye.y, p.z - camera.eye.z};
      const float fade = gentleSpriteFade(particleSizes[n], vornDot(&d, &axis), tanHalfFov);
      particleSizes[n] *= fade;
      particleColours[n].x *= fade;
      particleColours[n].y *= fade;
      particleColours[n].z *= fade;
    }
  }
  // The scene's camera: the depth of field focuses at the target's distance. Brightness
  // follows the kick: 1.5 * kick = 2.25 * beatPulse^2.
  // With fewer flashes the cloud keeps the kick's mean over a beat of normal play instead: a
  // cloud that fills the middle of the picture would otherwise brighten with every beat.
  const float brightness = fewerFlashes ? gentleCloudKick : kick;
  vornParticles(particlePositions, particleSizes, particleColours, particleCount, &camera,
                dustAtlas, 1.0f, 1.0f, 1.5f * brightness, 0x2000);
}
