// Billboard particles: sorted back to front, spun to a fixed angle per particle number, tinted,
// and cross-faded between two cells of a blur atlas by their distance from the focal plane.
//
// Per frame there is no heap allocation once quadIndices has grown: the sort works in fixed
// buffers, the geometry is built in scratch memory released before each batch returns, and each
// batch is one indexed draw from client arrays.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/particles/particles.h"
#include "platform/gl.h"
#include "shell/errors.h"
#include "shell/scratch.h"

namespace {
constexpr int batchSize = 1024;
constexpr int spinCount = 1024;
constexpr int lastCell = 9;  // blurAtlasQuads holds cells 0..9

// One-time tables, filled by the first batch ever drawn and kept for the run.
int spinRand[spinCount];
float spinSin[spinCount], spinCos[spinCount];
bool spinFilled = false;

// Vertex indices 0, 1, 2, ...; grows on demand, never shrinks.
uint32_t* quadIndices = nullptr;
int quadIndexCount = 0;

// The fewest pixels a unit length in the eye's xy plane covers at distance 1, whatever its
// direction: the smaller singular value of the projection's xy part scaled to the viewport.
float leastPixelsPerUnit() {
  GLfloat projection[16];
  GLint viewport[4];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  const double halfWidth = viewport[2] * 0.5, halfHeight = viewport[3] * 0.5;
  const double a = projection[0] * halfWidth, b = projection[4] * halfWidth;
  const double c = projection[1] * halfHeight, d = projection[5] * halfHeight;
  const double squares = a * a + b * b + c * c + d * d, determinant = a * d - b * c;
  const double root = std::sqrt(std::max(0.0, squares * squares - 4.0 * determinant * determinant));
  return static_cast<float>(std::sqrt(std::max(0.0, (squares - root) * 0.5)));
}

// The projection's depth and w rows as the batch keeps them, for a projection whose depth and w
// depend on the eye's z alone (all the production's); otherwise ties cannot be told and every
// quad is drawn whole (depthUnits stays 0, pixelsPerUnit 0).
void depthSteps(ParticleBatch* batch) {
  GLfloat projection[16];
  GLint bits = 0;
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_DEPTH_BITS, &bits);
  if (projection[2] != 0.0f || projection[6] != 0.0f || projection[3] != 0.0f ||
      projection[7] != 0.0f || bits <= 0 || bits > 32) {
    batch->pixelsPerUnit = 0.0f;
    return;
  }
  // Window depth 0.5 + 0.5 z/w, in steps of 2^-bits.
  batch->depthUnits = 0.5f * std::ldexp(1.0f, bits);
  batch->clipZ[0] = projection[10];
  batch->clipZ[1] = projection[14];
  batch->clipW[0] = projection[11];
  batch->clipW[1] = projection[15];
}

Vec3 normalized(float x, float y, float z) {
  Vec3 v{x, y, z};
  vornNormalize(&v);
  return v;
}
// Moves a quad's corners, and both units' coordinates with them, to the part [a0, a1] x
// [b0, b1] of the quad (fractions from corner 0 towards corners 1 and 3). An empty part gives a
// quad of no area, which draws nothing.
void trimQuad(Vec3* q, float* uv0, float* uv1, const float reach[4]) {
  const float a0 = reach[0], b0 = reach[1];
  const float a1 = std::max(reach[0], reach[2]), b1 = std::max(reach[1], reach[3]);
  const float along[4][2] = {{a0, b0}, {a1, b0}, {a1, b1}, {a0, b1}};
  const Vec3 origin = q[0];
  const Vec3 across{q[1].x - origin.x, q[1].y - origin.y, q[1].z - origin.z};
  const Vec3 down{q[3].x - origin.x, q[3].y - origin.y, q[3].z - origin.z};
  float coords[2][8];
  std::memcpy(coords[0], uv0, sizeof coords[0]);
  std::memcpy(coords[1], uv1, sizeof coords[1]);
  for (int j = 0; j < 4; ++j) {
    const float a = along[j][0], b = along[j][1];
    q[j] = Vec3{origin.x + a * across.x + b * down.x, origin.y + a * across.y + b * down.y,
                origin.z + a * across.z + b * down.z};
    for (int unit = 0; unit < 2; ++unit) {
      const float* c = coords[unit];
      float* out = unit ? uv1 : uv0;
      out[2 * j] = c[0] + a * (c[2] - c[0]) + b * (c[6] - c[0]);
      out[2 * j + 1] = c[1] + a * (c[3] - c[1]) + b * (c[7] - c[1]);
    }
  }
}

float depthValue(const ParticleBatch* batch, int number) {
  const Vec3& p = batch->positions[number];
  const Vec3& axis = batch->depthAxis;
  const float z = axis.x * p.x + axis.y * p.y + axis.z * p.z + batch->depthOffset;
  return batch->depthUnits * (batch->clipZ[0] * z + batch->clipZ[1]) /
         (batch->clipW[0] * z + batch->clipW[1]);
}

// Whether the particle drawn at `number` (a place in the batch's drawing order) overlaps one at
// the same depth, to the depth buffer's last steps. Two such billboards lie in one plane: where
// they overlap, the depth test decides between them on the rounding of the depth interpolated
// across their triangles, and a cut quad's triangles round it otherwise (the frame would show
// the other particle there). Such a quad is drawn whole.
bool sharesDepth(const ParticleBatch* batch, const int32_t* number) {
  if (!(batch->depthUnits > 0.0f) || !batch->sortedNumbers) return false;
  const long at = number - batch->sortedNumbers;
  if (at < 0 || at >= batch->sortedCount) return false;
  // A few steps: the interpolation's rounding across a triangle, at both quads.
  constexpr float tie = 4.0f;
  // The drawing order is the order of depth: the particles at the same depth are its
  // neighbours. Past this many of them (a flat sheet facing the eye), the quad is drawn whole.
  constexpr long mostCompared = 64;
  const Vec3& p = batch->positions[*number];
  const float size = batch->sizes[*number];
  const float depth = depthValue(batch, *number);
  for (long step : {-1L, 1L})
    for (long next = at + step, compared = 0; next >= 0 && next < batch->sortedCount;
         next += step, ++compared) {
      const int other = batch->sortedNumbers[next];
      if (!(std::fabs(depthValue(batch, other) - depth) < tie)) break;
      if (compared == mostCompared) return true;
      // The quads' corners lie within `size` of their centres, in the plane of the
      // billboards' axes.
      const Vec3& q = batch->positions[other];
      const Vec3 d{q.x - p.x, q.y - p.y, q.z - p.z};
      const float reach = batch->sizeScale * (size + batch->sizes[other]);
      if (!(std::fabs(vornDot(&d, &batch->right)) >= reach) &&
          !(std::fabs(vornDot(&d, &batch->up)) >= reach))
        return true;
    }
  return false;
}
}  // namespace

void vornParticleReach(const ParticleBatch* batch, int cell, int nextCell, float sidePixels,
                       float reach[4]) {
  reach[0] = reach[1] = 0.0f;
  reach[2] = reach[3] = 1.0f;
  const AtlasFootprint* footprint = batch->texture ? batch->texture->footprint : nullptr;
  if (!footprint || !(sidePixels > 0.0f)) return;
  float joined[4] = {1.0f, 1.0f, 0.0f, 0.0f};  // empty
  for (int c : {cell, nextCell}) {
    // The mipmap level the quad's size selects is the nearest to log2 of its texels per pixel
    // (here at most, seen along the axis of the screen that shrinks it most). Drivers estimate
    // that log2 up to half a step higher (a sum of absolute derivatives for their length): the
    // level can be one more where the fraction is at least a half.
    const float texelsPerPixel = footprint->cellTexels[c] / sidePixels;
    const int level =
        texelsPerPixel > 0.5f ? static_cast<int>(std::floor(std::log2(texelsPerPixel) + 1.0f)) : 0;
    if (level >= footprint->levels) return;  // small enough for the coarsest levels: all of it
    const float* part = footprint->reach[c][level];
    if (part[0] > part[2]) continue;
    joined[0] = std::min(joined[0], part[0]);
    joined[1] = std::min(joined[1], part[1]);
    joined[2] = std::max(joined[2], part[2]);
    joined[3] = std::max(joined[3], part[3]);
  }
  std::memcpy(reach, joined, sizeof joined);
}

bool vornSpinTablesFilled() { return spinFilled; }

void vornFillSpinTables() {
  if (spinFilled) return;
  // 1024 draws from the shared generator: every later draw elsewhere shifts by as much.
  for (int i = 0; i < spinCount; ++i) spinRand[i] = vornRand();
  // Offset by -pi/4 so that index 0 gives an upright square (corner 0 top-left).
  for (int i = 0; i < spinCount; ++i) {
    double angle = 2.0 * M_PI * i / spinCount - M_PI / 4.0;
    spinSin[i] = static_cast<float>(std::sin(angle));
    spinCos[i] = static_cast<float>(std::cos(angle));
  }
  spinFilled = true;
}

void vornResetSpinTables() { spinFilled = false; }

int vornQuadIndexCount() { return quadIndexCount; }

float vornParticleBlurLevel(float key, float focusRange) {
  // |1 - key| / focusRange, formed as the original formula did (it rounds slightly differently).
  // Keys at or behind the eye plane (key <= 0; a key of exactly 0 would divide by zero) and any
  // result that is not a positive number take level 0: such particles are clipped by the near
  // plane anyway. Above 9 the level stays 9, the last cell.
  float level = 0.0f;
  if (key > 0.0f) level = static_cast<float>(key * std::fabs(1.0f / key - 1.0f) / focusRange);
  if (!(level > 0.0f)) level = 0.0f;
  if (level > static_cast<float>(lastCell)) level = static_cast<float>(lastCell);
  return level;
}

void vornDrawQuads(const Vec3* corners, const float* texcoords0, const float* texcoords1,
                   const float* colours, const uint32_t* indices, int indexCount) {
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, corners);
  glEnableClientState(GL_COLOR_ARRAY);
  glColorPointer(4, GL_FLOAT, 0, colours);
  glClientActiveTextureARB(GL_TEXTURE1_ARB);
  glActiveTextureARB(GL_TEXTURE1_ARB);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, 0, texcoords1);
  glClientActiveTextureARB(GL_TEXTURE0_ARB);
  glActiveTextureARB(GL_TEXTURE0_ARB);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, 0, texcoords0);
  glDrawElements(GL_QUADS, indexCount, GL_UNSIGNED_INT, indices);
  glPopClientAttrib();
}

void vornParticleGeometry(const ParticleBatch* batch, const int32_t* numbers, const float* keys,
                          int n, ParticleGeometry* out) {
  vornFillSpinTables();
  Vec3* corners = out->corners = static_cast<Vec3*>(tempmalloc(sizeof(Vec3) * 4 * n));
  float* colours = out->colours = static_cast<float*>(tempmalloc(sizeof(float) * 16 * n));
  float* texcoords0 = out->texcoords0 = static_cast<float*>(tempmalloc(sizeof(float) * 8 * n));
  float* texcoords1 = out->texcoords1 = static_cast<float*>(tempmalloc(sizeof(float) * 8 * n));
  float* sizes = static_cast<float*>(tempmalloc(sizeof(float) * n));
  Vec3* tints = static_cast<Vec3*>(tempmalloc(sizeof(Vec3) * n));
  int* spins = static_cast<int*>(tempmalloc(sizeof(int) * n));

  for (int i = 0; i < n; ++i) {
    int k = numbers[i];
    sizes[i] = batch->sizeScale * batch->sizes[k];
    const Vec3& colour = batch->colours[k];
    tints[i] = Vec3{batch->colourScale * colour.x, batch->colourScale * colour.y,
                    batch->colourScale * colour.z};
    // Keyed on the particle number, so a particle keeps its spin from frame to frame.
    spins[i] = spinRand[k % spinCount] % spinCount;
  }

  const Vec3 right = batch->right, up = batch->up;
  for (int i = 0; i < n; ++i) {
    const Vec3& p = batch->positions[numbers[i]];
    const float c = sizes[i] * spinCos[spins[i]], s = sizes[i] * spinSin[spins[i]];
    Vec3* q = corners + 4 * i;
    q[0] = Vec3{p.x + s * right.x + c * up.x, p.y + s * right.y + c * up.y,
                p.z + s * right.z + c * up.z};
    q[1] = Vec3{p.x + c * right.x - s * up.x, p.y + c * right.y - s * up.y,
                p.z + c * right.z - s * up.z};
    q[2] = Vec3{p.x - s * right.x - c * up.x, p.y - s * right.y - c * up.y,
                p.z - s * right.z - c * up.z};
    q[3] = Vec3{p.x - c * right.x + s * up.x, p.y - c * right.y + s * up.y,
                p.z - c * right.z + s * up.z};

    const float level = vornParticleBlurLevel(keys[i], batch->focusRange);
    const int cell = static_cast<int>(std::floor(level));
    const float weight = 1.0f - (level - static_cast<float>(cell));
    // At level 9 the second cell would be the one past the table; its weight is 0 there, so it
    // repeats the last cell instead.
    const int nextCell = cell < lastCell ? cell + 1 : lastCell;
    for (int j = 0; j < 4; ++j) {
      float* rgba = colours + 16 * i + 4 * j;
      rgba[0] = tints[i].x;
      rgba[1] = tints[i].y;
      rgba[2] = tints[i].z;
      rgba[3] = weight;
      texcoords0[8 * i + 2 * j] = blurAtlasQuads[8 * cell + 2 * j];
      texcoords0[8 * i + 2 * j + 1] = blurAtlasQuads[8 * cell + 2 * j + 1];
      texcoords1[8 * i + 2 * j] = blurAtlasQuads[8 * nextCell + 2 * j];
      texcoords1[8 * i + 2 * j + 1] = blurAtlasQuads[8 * nextCell + 2 * j + 1];
    }

    // The quad cut down to where its cells have alpha: the rest the alpha test would discard
    // fragment by fragment. Corners and coordinates move along the same affine map, so every
    // pixel left samples where it did.
    float sidePixels = 0.0f;
    if (batch->pixelsPerUnit > 0.0f) {
      const Vec3& axis = batch->depthAxis;
      const float depth = -(axis.x * p.x + axis.y * p.y + axis.z * p.z + batch->depthOffset);
      // A quad around the eye plane shows only its nearest part, magnified: as large as can be.
      sidePixels = depth > 0.0f
                       ? 1.4142135f * sizes[i] * batch->eyeScale * batch->pixelsPerUnit / depth
                       : std::numeric_limits<float>::max();
    }
    float reach[4];
    vornParticleReach(batch, cell, nextCell, sidePixels, reach);
    if ((reach[0] > 0.0f || reach[1] > 0.0f || reach[2] < 1.0f || reach[3] < 1.0f) &&
        !sharesDepth(batch, numbers + i))
      trimQuad(q, texcoords0 + 8 * i, texcoords1 + 8 * i, reach);
  }

  if (quadIndexCount < 4 * n) {
    std::free(quadIndices);
    quadIndices = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * 4 * n));
    if (!quadIndices) vornFatal("out of memory for particle indices");
    for (int i = 0; i < 4 * n; ++i) quadIndices[i] = static_cast<uint32_t>(i);
    quadIndexCount = 4 * n;
  }
  out->indices = quadIndices;
  out->indexCount = 4 * n;
}

void vornParticleBatch(const ParticleBatch* batch, const int32_t* numbers, const float* keys,
                       int n) {
  void* mark = tempmalloc(0);
  ParticleGeometry geometry;
  vornParticleGeometry(batch, numbers, keys, n, &geometry);
  vornPushAll();
  vornSetDrawFlags(batch->drawFlags | 0x40);  // billboards are never culled
  glDisable(GL_LIGHTING);
  vornBindCrossfade(batch->texture, batch->drawFlags);
  vornDrawQuads(geometry.corners, geometry.texcoords0, geometry.texcoords1, geometry.colours,
                geometry.indices, geometry.indexCount);
  vornPopAll();
  tmpfree(mark);
}

ParticleBatch vornParticleSetup(const Vec3* positions, const float* sizes, const Vec3* colours,
                                int count, const Camera* camera, const Texture* texture,
                                float focusRange, float sizeScale, float colourScale,
                                DrawFlags drawFlags, const float modelview[16], int32_t* numbers,
                                float* keys) {
  // Depth key: 0 in the eye plane, 1 at the target's distance, negative behind the viewer.
  Vec3 axis{camera->target.x - camera->eye.x, camera->target.y - camera->eye.y,
            camera->target.z - camera->eye.z};
  const float length = std::sqrt(vornDot(&axis, &axis));
  const float lengthSquared = length * length;
  axis = Vec3{axis.x / lengthSquared, axis.y / lengthSquared, axis.z / lengthSquared};

  ParticleBatch batch;
  batch.positions = positions;
  batch.sizes = sizes;
  batch.colours = colours;
  batch.texture = texture;
  batch.focusRange = focusRange;
  batch.sizeScale = sizeScale;
  batch.colourScale = colourScale;
  batch.drawFlags = drawFlags;
  // Billboard axes: the first two rows of the modelview's rotation part.
  batch.right = normalized(modelview[0], modelview[4], modelview[8]);
  batch.up = normalized(modelview[1], modelview[5], modelview[9]);
  batch.depthAxis = Vec3{modelview[2], modelview[6], modelview[10]};
  batch.depthOffset = modelview[14];
  // A modelview that scales the scene scales the billboards' size in the eye too.
  const Vec3 row0{modelview[0], modelview[4], modelview[8]}, row1{modelview[1], modelview[5], modelview[9]};
  batch.eyeScale = std::sqrt(std::min(vornDot(&row0, &row0), vornDot(&row1, &row1)));
  batch.pixelsPerUnit = 0.0f;
  batch.depthUnits = 0.0f;
  batch.sortedNumbers = numbers;
  batch.sortedCount = count;

  for (int k = 0; k < count; ++k) {
    Vec3 d{positions[k].x - camera->eye.x, positions[k].y - camera->eye.y,
           positions[k].z - camera->eye.z};
    sortBuffer[k] = SortRecord{vornDot(&axis, &d), k};
  }
  vornRadixsort(static_cast<uint32_t>(count));

  // Farthest first. Particles behind the viewer are drawn too; the projection clips them.
  for (int i = 0; i < count; ++i) {
    const SortRecord& record = sortBuffer[count - 1 - i];
    numbers[i] = record.value;
    keys[i] = record.key;
  }
  return batch;
}

void vornParticles(const Vec3* positions, const float* sizes, const Vec3* colours, int count,
                   const Camera* camera, const Texture* texture, float focusRange, float sizeScale,
                   float colourScale, DrawFlags drawFlags) {
  if (count <= 0) return;
  // The sort would stop the program here anyway, but only after the keys had been written past
  // the end of sortBuffer.
  if (static_cast<uint32_t>(count) > sortCapacity) vornFatal("dumbass");
  void* mark = tempmalloc(0);
  GLfloat modelview[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  int32_t* numbers = static_cast<int32_t*>(tempmalloc(sizeof(int32_t) * count));
  float* keys = static_cast<float*>(tempmalloc(sizeof(float) * count));
  ParticleBatch batch =
      vornParticleSetup(positions, sizes, colours, count, camera, texture, focusRange, sizeScale,
                        colourScale, drawFlags, modelview, numbers, keys);
  batch.pixelsPerUnit = leastPixelsPerUnit();
  depthSteps(&batch);
  for (int first = 0; first < count; first += batchSize) {
    int n = count - first < batchSize ? count - first : batchSize;
    vornParticleBatch(&batch, numbers + first, keys + first, n);
  }
  tmpfree(mark);
}
