// Meshes: indexed triangle lists compiled into display lists, and their generators.
#pragma once
#include "engine/render/vecmath.h"
#include "engine/textures/texture.h"

struct Mesh {
  unsigned list;     // display list
  int vertexCount;
  int faceCount;     // triangles
  Vec3* positions;   // the caller's array, kept
  Vec3* normals;     // owned: unit vertex normals
  float* texcoords;  // the caller's (u, v, w) triples, kept
  int* faces;        // the caller's index triples, kept
};

Mesh* vornMeshBuild(int* faces, Vec3* positions, float* texcoords, int vertexCount, int faceCount,
                    DrawFlags flags);
void vornMeshDraw(const Mesh* mesh, DrawFlags flags);
void vornMeshCompileArrays(unsigned list, const Vec3* positions, const Vec3* normals,
                           const float* texcoords, const int* faces, int faceCount);

Mesh* vornBox(float halfEdge, DrawFlags flags);
Mesh* vornSphere(int slices, int stacks, DrawFlags flags);
Mesh* vornGrid(int columns, int rows, Vec3 cell, DrawFlags flags);
Mesh* vornTube(int slices, int rings, DrawFlags flags);
