// Meshes: indexed triangle lists compiled once into display lists.
//
// Smooth meshes compile through vertex arrays with per-vertex normals; flat meshes compile in
// immediate mode with one normal per triangle. All per-vertex work happens at build time.
#include "engine/render/mesh.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "engine/render/loadingbar.h"
#include "engine/render/renderstate.h"
#include "platform/gl.h"
#include "shell/shell.h"

namespace {
constexpr DrawFlags flagFlat = 0x8000;

Vec3 sub(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
float lengthSquared(const Vec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// A triangle is degenerate when it has collapsed to within the rounding of its own coordinates:
// the sphere's top pole row has two identical corners, its bottom pole row two corners a few
// 1e-8 apart (sin of the single-precision pi is not 0). Such a triangle has no orientation of
// its own -- the bottom one even comes out turned inside out -- so it contributes nothing.
bool degenerate(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
  Vec3 a = sub(p0, p2), b = sub(p1, p2), c = sub(p1, p0);
  Vec3 cross{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  float longest = std::fmax(lengthSquared(a), std::fmax(lengthSquared(b), lengthSquared(c)));
  // |a x b| is twice the area; compare its square with (k * eps * longest^2)^2.
  float limit = 16.0f * FLT_EPSILON * longest;
  return lengthSquared(cross) <= limit * limit;
}

// Vertices that only touch degenerate triangles (the seam column's pole vertex) get the summed
// normal of the vertices that sit at the same place, so every used vertex ends with a unit normal.
void fillIsolatedNormals(Vec3* normals, const Vec3* positions, int vertexCount) {
  for (int v = 0; v < vertexCount; ++v) {
    if (lengthSquared(normals[v]) != 0.0f) continue;
    const Vec3& p = positions[v];
    float tolerance = 1e-5f * (1.0f + std::sqrt(lengthSquared(p)));
    Vec3 sum{0.0f, 0.0f, 0.0f};
    for (int w = 0; w < vertexCount; ++w) {
      if (w == v || lengthSquared(sub(positions[w], p)) > tolerance * tolerance) continue;
      sum.x += normals[w].x;
      sum.y += normals[w].y;
      sum.z += normals[w].z;
    }
    normals[v] = sum;  // still zero for a vertex no proper triangle uses: it has no surface
  }
}
}  // namespace

Mesh* vornMeshBuild(int* faces, Vec3* positions, float* texcoords, int vertexCount, int faceCount,
                    DrawFlags flags) {
  Mesh* mesh = static_cast<Mesh*>(std::calloc(1, sizeof(Mesh)));
  mesh->vertexCount = vertexCount;
  mesh->faceCount = faceCount;
  mesh->positions = positions;
  mesh->texcoords = texcoords;
  mesh->faces = faces;
  mesh->normals = static_cast<Vec3*>(std::calloc(vertexCount > 0 ? vertexCount : 1, sizeof(Vec3)));

  // Plain average of unit face normals: every triangle counts once, whatever its area.
  for (int t = 0; t < faceCount; ++t) {
    const int* f = faces + 3 * t;
    const Vec3 &a = positions[f[0]], &b = positions[f[1]], &c = positions[f[2]];
    if (degenerate(a, b, c)) continue;
    Vec3 n;
    vornFaceNormal(&a, &b, &c, &n);
    for (int corner = 0; corner < 3; ++corner) {
      Vec3& sum = mesh->normals[f[corner]];
      sum.x += n.x;
      sum.y += n.y;
      sum.z += n.z;
    }
  }
  fillIsolatedNormals(mesh->normals, positions, vertexCount);
  for (int v = 0; v < vertexCount; ++v) vornNormalize(&mesh->normals[v]);

  mesh->list = glGenLists(1);
  if (flags & flagFlat) {
    glNewList(mesh->list, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    for (int t = 0; t < faceCount; ++t) {
      const int* f = faces + 3 * t;
      Vec3 n;
      vornFaceNormal(&positions[f[0]], &positions[f[1]], &positions[f[2]], &n);
      glNormal3f(n.x, n.y, n.z);
      for (int corner = 0; corner < 3; ++corner) {
        const float* uv = texcoords + 3 * f[corner];
        glMultiTexCoord2fARB(GL_TEXTURE3_ARB, uv[0], uv[1]);
        glMultiTexCoord2fARB(GL_TEXTURE2_ARB, uv[0], uv[1]);
        glMultiTexCoord2fARB(GL_TEXTURE0_ARB, uv[0], uv[1]);
        glMultiTexCoord2fARB(GL_TEXTURE1_ARB, uv[0], uv[1]);
        const Vec3& p = positions[f[corner]];
        glVertex3f(p.x, p.y, p.z);
      }
    }
    glEnd();
    glEndList();
  } else {
    vornMeshCompileArrays(mesh->list, positions, mesh->normals, texcoords, faces, faceCount);
  }

  vornLoadingStep();
  return mesh;
}

void vornMeshCompileArrays(unsigned list, const Vec3* positions, const Vec3* normals,
                           const float* texcoords, const int* faces, int faceCount) {
  glPushAttrib(0xFFFFF);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, positions);
  glEnableClientState(GL_NORMAL_ARRAY);
  glNormalPointer(GL_FLOAT, 0, normals);
  for (GLenum unit : {GL_TEXTURE3_ARB, GL_TEXTURE2_ARB, GL_TEXTURE1_ARB, GL_TEXTURE0_ARB}) {
    glClientActiveTextureARB(unit);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(3, GL_FLOAT, 0, texcoords);
  }
  // The arrays are read while compiling: the list keeps its own copy of the geometry.
  glNewList(list, GL_COMPILE);
  glDrawElements(GL_TRIANGLES, faceCount * 3, GL_UNSIGNED_INT, faces);
  glEndList();
  glPopClientAttrib();
  glPopAttrib();
}

void vornMeshDraw(const Mesh* mesh, DrawFlags flags) {
  vornPushAll();
  vornSetDrawFlags(flags);
  glCallList(mesh->list);
  vornPopAll();
}
