// The many-armed spiral (shown cyan, turning nine times per pattern).
#include <cmath>

#include "pictures.h"

Image makeSpiral() {
  const int n = 512;
  const float pi = 3.14159265358979f;
  return renderSupersampled(n, n, 3, [&](float x, float y) {
    float dx = (x - n * 0.5f) / n, dy = (y - n * 0.5f) / n;  // picture widths
    float r = std::sqrt(dx * dx + dy * dy) + 1e-6f;
    float a = std::atan2(dy, dx);
    float lr = std::log(r);
    // Twelve logarithmic arms, and a finer counter-wound set of twenty-four that crosses them.
    float arms = 0.5f + 0.5f * std::cos(12.0f * a + 14.0f * lr);
    arms = std::pow(arms, 10.0f);
    float counter = 0.5f + 0.5f * std::cos(24.0f * a - 22.0f * lr);
    counter = std::pow(counter, 24.0f);
    // Beads of light travelling on the arms.
    float beads = 0.5f + 0.5f * std::cos(60.0f * lr * 2.0f + 3.0f * a);
    beads = std::pow(beads, 6.0f) * arms;
    // Rings where the arms meet the edge of the disc.
    float ring = std::exp(-std::pow((r - 0.30f) / 0.006f, 2.0f)) * 0.5f +
                 std::exp(-std::pow((r - 0.055f) / 0.004f, 2.0f)) * 0.8f;
    // Black in the middle (the arms would alias into grey) and well inside the edges.
    float env = smoothstep(0.02f, 0.09f, r) * (1.0f - smoothstep(0.24f, 0.40f, r));
    float core = std::exp(-r * r / 0.0009f) * 0.9f;
    float v = env * (0.85f * arms + 0.35f * counter + 0.6f * beads) + ring * (1.0f - smoothstep(0.3f, 0.4f, r)) + core;
    // Slightly warmer at the tips, colder in the middle: the layer's cyan tint does the rest.
    float warm = smoothstep(0.1f, 0.35f, r);
    (void)pi;
    return Rgb{v * (0.75f + 0.25f * warm), v * (0.95f - 0.1f * warm), v};
  });
}
