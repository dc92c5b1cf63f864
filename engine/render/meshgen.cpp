// Mesh generators: box, sphere, grid and tube.
//
// Every generator winds its triangles counter-clockwise seen from outside (from above for the
// grid), gives each vertex (u, v, 0) texture coordinates, and hands its three arrays to the
// mesh for life. The grid-shaped ones share one layout: (R + 1) rows of (S + 1) vertices,
// row-major, the last column repeating the first with u = 1 so textures do not wrap backwards
// across the seam.
#include <cmath>
#include <cstdlib>

#include "engine/render/mesh.h"

namespace {
const double pi = 3.14159265358979323846;

struct Arrays {
  Vec3* positions;
  float* texcoords;
  int* faces;
};

Arrays allocate(int vertexCount, int faceCount) {
  Arrays a;
  a.positions = static_cast<Vec3*>(std::malloc(sizeof(Vec3) * vertexCount));
  a.texcoords = static_cast<float*>(std::malloc(sizeof(float) * 3 * vertexCount));
  a.faces = static_cast<int*>(std::malloc(sizeof(int) * 3 * (faceCount > 0 ? faceCount : 1)));
  return a;
}

void setTexcoord(float* texcoords, int vertex, float u, float v) {
  texcoords[3 * vertex] = u;
  texcoords[3 * vertex + 1] = v;
  texcoords[3 * vertex + 2] = 0.0f;
}

// The triangles of an S x R vertex grid; the tube turns its second triangle's corners.
enum class GridWinding { sphereAndGrid, tube };
void gridFaces(int* faces, int slices, int rows, GridWinding winding) {
  int* out = faces;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < slices; ++c) {
      int e = r * (slices + 1) + c;
      int d = (r + 1) * (slices + 1) + c;
      *out++ = e;
      *out++ = d;
      *out++ = d + 1;
      if (winding == GridWinding::sphereAndGrid) {
        *out++ = e;
        *out++ = d + 1;
        *out++ = e + 1;
      } else {
        *out++ = e + 1;
        *out++ = e;
        *out++ = d + 1;
      }
    }
  }
}
}  // namespace

Mesh* vornBox(float halfEdge, DrawFlags flags) {
  const float s = halfEdge;
  static const float corners[6][4][3] = {
      {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},        // top
      {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},    // bottom
      {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}},    // back
      {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},        // front
      {{1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {1, 1, -1}},        // right
      {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},    // left
  };
  // Per face, as offsets into its four vertices: both triangles counter-clockwise from outside.
  static const int triangles[6][6] = {
      {0, 2, 1, 0, 3, 2}, {0, 1, 2, 0, 2, 3}, {0, 2, 1, 0, 3, 2},
      {0, 1, 2, 0, 2, 3}, {0, 2, 1, 0, 3, 2}, {0, 1, 2, 0, 2, 3},
  };
  static const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  Arrays a = allocate(24, 12);
  for (int face = 0; face < 6; ++face) {
    for (int k = 0; k < 4; ++k) {
      int vertex = face * 4 + k;
      a.positions[vertex] =
          Vec3{corners[face][k][0] * s, corners[face][k][1] * s, corners[face][k][2] * s};
      setTexcoord(a.texcoords, vertex, uv[k][0], uv[k][1]);
    }
    for (int i = 0; i < 6; ++i) a.faces[face * 6 + i] = face * 4 + triangles[face][i];
  }
  return vornMeshBuild(a.faces, a.positions, a.texcoords, 24, 12, flags);
}

Mesh* vornSphere(int slices, int stacks, DrawFlags flags) {
  const int vertexCount = (stacks + 1) * (slices + 1), faceCount = 2 * slices * stacks;
  Arrays a = allocate(vertexCount, faceCount);
  for (int i = 0; i <= stacks; ++i) {
    // Angles are rounded to single precision before use.
    float phi = static_cast<float>(pi * i / stacks);
    for (int k = 0; k <= slices; ++k) {
      float theta = static_cast<float>(2.0 * pi * k / slices);
      int vertex = i * (slices + 1) + k;
      float sinPhi = static_cast<float>(std::sin(static_cast<double>(phi)));
      a.positions[vertex] = Vec3{static_cast<float>(std::sin(static_cast<double>(theta))) * sinPhi,
                                 static_cast<float>(std::cos(static_cast<double>(phi))),
                                 sinPhi * static_cast<float>(std::cos(static_cast<double>(theta)))};
      setTexcoord(a.texcoords, vertex, static_cast<float>(k) / slices,
                  static_cast<float>(i) / stacks);
    }
  }
  gridFaces(a.faces, slices, stacks, GridWinding::sphereAndGrid);
  return vornMeshBuild(a.faces, a.positions, a.texcoords, vertexCount, faceCount, flags);
}

Mesh* vornGrid(int columns, int rows, Vec3 cell, DrawFlags flags) {
  const int vertexCount = (rows + 1) * (columns + 1), faceCount = 2 * columns * rows;
  Arrays a = allocate(vertexCount, faceCount);
  // Integer halves: an even count sits half a cell towards the negative axis.
  const int hc = columns / 2, hr = rows / 2;
  for (int i = 0; i <= rows; ++i) {
    for (int k = 0; k <= columns; ++k) {
      int vertex = i * (columns + 1) + k;
      a.positions[vertex] = Vec3{cell.x * (static_cast<float>(k) - (static_cast<float>(hc) + 0.5f)),
                                 0.0f,
                                 cell.z * (static_cast<float>(i) - (static_cast<float>(hr) + 0.5f))};
      setTexcoord(a.texcoords, vertex, static_cast<float>(k), static_cast<float>(i));
    }
  }
  gridFaces(a.faces, columns, rows, GridWinding::sphereAndGrid);
  return vornMeshBuild(a.faces, a.positions, a.texcoords, vertexCount, faceCount, flags);
}

Mesh* vornTube(int slices, int rings, DrawFlags flags) {
  const int vertexCount = (rings + 1) * (slices + 1), faceCount = 2 * slices * rings;
  Arrays a = allocate(vertexCount, faceCount);
  for (int i = 0; i <= rings; ++i) {
    for (int k = 0; k <= slices; ++k) {
      float theta = static_cast<float>(2.0 * pi * k / slices);
      int vertex = i * (slices + 1) + k;
      a.positions[vertex] = Vec3{static_cast<float>(std::sin(static_cast<double>(theta))),
                                 static_cast<float>(rings) * 0.5f - static_cast<float>(i),
                                 static_cast<float>(std::cos(static_cast<double>(theta)))};
      setTexcoord(a.texcoords, vertex, static_cast<float>(k) / slices,
                  static_cast<float>(i) / rings);
    }
  }
  gridFaces(a.faces, slices, rings, GridWinding::tube);
  return vornMeshBuild(a.faces, a.positions, a.texcoords, vertexCount, faceCount, flags);
}
