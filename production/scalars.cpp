#include "production/scalars.h"

float bassLevel(const float* spectrum) {
  float raw = 128.0f * spectrum[0] + spectrum[1] + 0.5f * spectrum[2] - spectrum[3];
  if (raw > 1.5f) raw = raw / 2.0f;
  if (raw > 1.75f) raw = raw / 2.5f;
  if (raw < 0.0f) raw = 0.3f;
  return raw;
}
