// Meshes and their generators: counts, named vertices, winding, normals, and what the compiled
// lists draw (face normals of flat meshes, texture coordinates on every unit).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/render/mesh.h"
#include "engine/render/renderstate.h"
#include "platform/gl.h"
#include "shell/shell.h"
#include "support/glcontext.h"

namespace {

float length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

class MeshTest : public testing::Test {
 protected:
  void SetUp() override {
    vornTestGLContext(64, 64);
    savedW = windowWidth;
    savedH = windowHeight;
    savedFraction = viewFraction;
    windowWidth = 64;
    windowHeight = 64;
    viewFraction = 1.0f;
  }
  void TearDown() override {
    windowWidth = savedW;
    windowHeight = savedH;
    viewFraction = savedFraction;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  int savedW = 0, savedH = 0;
  float savedFraction = 0;
};

struct Generated {
  const char* name;
  std::function<Mesh*()> make;
  int vertices, faces;
  // Outward direction at a point, used to check the winding.
  std::function<Vec3(const Vec3&)> outward;
};

const Generated generated[] = {
    {"box(1)", [] { return vornBox(1.0f, 0); }, 24, 12, [](const Vec3& p) { return p; }},
    {"box(2) flat", [] { return vornBox(2.0f, 0x8000); }, 24, 12, [](const Vec3& p) { return p; }},
    {"sphere(4,2)", [] { return vornSphere(4, 2, 0); }, 15, 16, [](const Vec3& p) { return p; }},
    {"sphere(24,12)", [] { return vornSphere(24, 12, 0); }, 325, 576,
     [](const Vec3& p) { return p; }},
    {"sphere(7,5) flat", [] { return vornSphere(7, 5, 0x8000); }, 48, 70,
     [](const Vec3& p) { return p; }},
    {"grid(1,1)", [] { return vornGrid(1, 1, Vec3{2, 0, 2}, 0); }, 4, 2,
     [](const Vec3&) { return Vec3{0, 1, 0}; }},
    {"grid(16,3)", [] { return vornGrid(16, 3, Vec3{5, 9, 2}, 0); }, 68, 96,
     [](const Vec3&) { return Vec3{0, 1, 0}; }},
    {"tube(24,8)", [] { return vornTube(24, 8, 0); }, 225, 384,
     [](const Vec3& p) { return Vec3{p.x, 0, p.z}; }},
    {"tube(3,1)", [] { return vornTube(3, 1, 1); }, 8, 6,
     [](const Vec3& p) { return Vec3{p.x, 0, p.z}; }},
};

}  // namespace

TEST_F(MeshTest, GeneratorsCountsWindingAndUnitNormals) {
  for (const Generated& g : generated) {
    SCOPED_TRACE(g.name);
    int stepsBefore = loadingSteps;
    Mesh* mesh = g.make();
    EXPECT_EQ(loadingSteps, stepsBefore + 1) << "one loading step per mesh";
    ASSERT_NE(mesh, nullptr);
    EXPECT_NE(mesh->list, 0u);
    EXPECT_EQ(mesh->vertexCount, g.vertices);
    EXPECT_EQ(mesh->faceCount, g.faces);
    for (int v = 0; v < mesh->vertexCount; ++v) {
      EXPECT_EQ(mesh->texcoords[3 * v + 2], 0.0f);
      const Vec3& n = mesh->normals[v];
      ASSERT_NEAR(length(n), 1.0f, 1e-5) << "vertex " << v;
      Vec3 out = g.outward(mesh->positions[v]);
      // Smooth normals lean outwards (the box's are its face directions).
      EXPECT_GT(n.x * out.x + n.y * out.y + n.z * out.z, 0.0f) << "vertex " << v;
    }
    int proper = 0;
    for (int t = 0; t < mesh->faceCount; ++t) {
      const int* f = mesh->faces + 3 * t;
      for (int c = 0; c < 3; ++c) ASSERT_TRUE(f[c] >= 0 && f[c] < mesh->vertexCount);
      const Vec3 &a = mesh->positions[f[0]], &b = mesh->positions[f[1]], &c = mesh->positions[f[2]];
      Vec3 n;
      vornFaceNormal(&a, &b, &c, &n);
      Vec3 centre{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
      Vec3 out = g.outward(centre);
      float area = length(Vec3{(a.y - c.y) * (b.z - c.z) - (a.z - c.z) * (b.y - c.y),
                               (a.z - c.z) * (b.x - c.x) - (a.x - c.x) * (b.z - c.z),
                               (a.x - c.x) * (b.y - c.y) - (a.y - c.y) * (b.x - c.x)});
      if (area < 1e-5f) continue;  // the sphere's collapsed pole triangles
      ++proper;
      EXPECT_GT(n.x * out.x + n.y * out.y + n.z * out.z, 0.0f) << "triangle " << t;
    }
    EXPECT_GT(proper, 0);
  }
}

TEST_F(MeshTest, NamedVerticesAndLayouts) {
  Mesh* box = vornBox(1.0f, 0);
  // Box normals are exactly the six axis directions, face by face.
  const Vec3 faceDirections[6] = {{0, 1, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}};
  for (int v = 0; v < 24; ++v) {
    const Vec3& n = box->normals[v];
    const Vec3& d = faceDirections[v / 4];
    EXPECT_EQ(n.x, d.x) << v;
    EXPECT_EQ(n.y, d.y) << v;
    EXPECT_EQ(n.z, d.z) << v;
    const float* uv = box->texcoords + 3 * v;
    const float expectedUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_EQ(uv[0], expectedUv[v % 4][0]);
    EXPECT_EQ(uv[1], expectedUv[v % 4][1]);
  }
  const int boxFaces[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 8, 10, 9, 8, 11, 10,
                            12, 13, 14, 12, 14, 15, 16, 18, 17, 16, 19, 18, 20, 21, 22, 20, 22, 23};
  for (int i = 0; i < 36; ++i) EXPECT_EQ(box->faces[i], boxFaces[i]) << i;
  // Every face of box(2) at distance 2, left and right included.
  Mesh* box2 = vornBox(2.0f, 0);
  for (int v = 0; v < 24; ++v) {
    const Vec3& p = box2->positions[v];
    const Vec3& d = faceDirections[v / 4];
    EXPECT_EQ(p.x * d.x + p.y * d.y + p.z * d.z, 2.0f) << v;
  }
  EXPECT_EQ(box2->positions[16].x, 2.0f);
  EXPECT_EQ(box2->positions[17].z, 2.0f);

  Mesh* sphere = vornSphere(4, 2, 0);
  struct Named {
    int vertex;
    Vec3 position;
    float u, v;
  } named[] = {{0, {0, 1, 0}, 0, 0},    {4, {0, 1, 0}, 1, 0},      {5, {0, 0, 1}, 0, 0.5f},
               {6, {1, 0, 0}, 0.25f, 0.5f}, {7, {0, 0, -1}, 0.5f, 0.5f}, {8, {-1, 0, 0}, 0.75f, 0.5f},
               {9, {0, 0, 1}, 1, 0.5f}, {12, {0, -1, 0}, 0.5f, 1}};
  for (const Named& n : named) {
    const Vec3& p = sphere->positions[n.vertex];
    EXPECT_NEAR(p.x, n.position.x, 1e-6) << n.vertex;
    EXPECT_NEAR(p.y, n.position.y, 1e-6) << n.vertex;
    EXPECT_NEAR(p.z, n.position.z, 1e-6) << n.vertex;
    EXPECT_EQ(sphere->texcoords[3 * n.vertex], n.u) << n.vertex;
    EXPECT_EQ(sphere->texcoords[3 * n.vertex + 1], n.v) << n.vertex;
  }
  // First pair of triangles (e, d, d+1), (e, d+1, e+1) with e = 0, d = 5; the last pair.
  const int firstPair[6] = {0, 5, 6, 0, 6, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(sphere->faces[i], firstPair[i]);
  const int lastPair[6] = {8, 13, 14, 8, 14, 9};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(sphere->faces[42 + i], lastPair[i]);

  Mesh* grid = vornGrid(1, 1, Vec3{2, 0, 2}, 0);
  const float gridXz[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(grid->positions[v].x, gridXz[v][0]);
    EXPECT_EQ(grid->positions[v].y, 0.0f);
    EXPECT_EQ(grid->positions[v].z, gridXz[v][1]);
    EXPECT_EQ(grid->texcoords[3 * v], static_cast<float>(v % 2));
    EXPECT_EQ(grid->texcoords[3 * v + 1], static_cast<float>(v / 2));
  }
  // 16 columns of spacing 5 span x from -42.5 to 37.5 (half a cell towards -x).
  Mesh* wide = vornGrid(16, 3, Vec3{5, 9, 2}, 0);
  EXPECT_EQ(wide->positions[0].x, -42.5f);
  EXPECT_EQ(wide->positions[16].x, 37.5f);
  EXPECT_EQ(wide->positions[0].z, -3.0f);   // 3 rows: hr = 1, z = 2 * (0 - 1.5)
  EXPECT_EQ(wide->positions[67].z, 3.0f);
  EXPECT_EQ(wide->texcoords[3 * 67], 16.0f);
  EXPECT_EQ(wide->texcoords[3 * 67 + 1], 3.0f);

  Mesh* tube = vornTube(24, 8, 0);
  EXPECT_EQ(tube->positions[0].y, 4.0f);
  EXPECT_EQ(tube->positions[224].y, -4.0f);
  EXPECT_EQ(tube->positions[0].z, 1.0f);
  EXPECT_NEAR(tube->positions[6].x, 1.0f, 1e-6);  // a quarter turn towards +x
  EXPECT_EQ(tube->texcoords[3 * 24], 1.0f);        // seam column
  const int tubePair[6] = {0, 25, 26, 1, 0, 26};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(tube->faces[i], tubePair[i]);
}

TEST_F(MeshTest, VertexNormalIsThePlainAverageOfUnitFaceNormals) {
  // Vertex 0 is shared by a large triangle facing +z and a tiny one facing +x.
  static Vec3 positions[] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0.1f, 0}, {0, 0, -0.1f}};
  static float texcoords[15] = {};
  static int faces[] = {0, 1, 2, 0, 4, 3};
  Mesh* mesh = vornMeshBuild(faces, positions, texcoords, 5, 2, 0);
  const float h = 1.0f / std::sqrt(2.0f);
  EXPECT_NEAR(mesh->normals[0].x, h, 1e-6);
  EXPECT_NEAR(mesh->normals[0].y, 0.0f, 1e-6);
  EXPECT_NEAR(mesh->normals[0].z, h, 1e-6);
  EXPECT_NEAR(mesh->normals[1].z, 1.0f, 1e-6);
  EXPECT_NEAR(mesh->normals[3].x, 1.0f, 1e-6);
  EXPECT_EQ(mesh->positions, positions) << "the caller's arrays are kept, not copied";
  EXPECT_EQ(mesh->faces, faces);
}

TEST_F(MeshTest, SpherePolesHaveFiniteUnitNormals) {
  for (int slices : {3, 4, 16, 64}) {
    for (int stacks : {2, 3, 32}) {
      Mesh* sphere = vornSphere(slices, stacks, 0);
      SCOPED_TRACE(testing::Message() << slices << " x " << stacks);
      for (int v = 0; v < sphere->vertexCount; ++v) {
        const Vec3& n = sphere->normals[v];
        ASSERT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z)) << v;
        ASSERT_NEAR(length(n), 1.0f, 1e-5) << v;
      }
      // Pole vertices point up at the top and down at the bottom.
      for (int k = 0; k <= slices; ++k) {
        EXPECT_GT(sphere->normals[k].y, 0.4f) << "top " << k;
        EXPECT_LT(sphere->normals[stacks * (slices + 1) + k].y, -0.4f) << "bottom " << k;
      }
    }
  }
}

namespace {
// A folded sheet seen head-on under a light from the upper left: the left half tilts towards
// the light. Returns the brightness of row 32 at a few columns.
std::vector<int> litRoof(DrawFlags buildFlags) {
  static Vec3 positions[] = {{-1, -1, 0}, {0, -1, 0.5f}, {1, -1, 0},
                             {-1, 1, 0},  {0, 1, 0.5f},  {1, 1, 0}};
  static float texcoords[18] = {};
  static int faces[] = {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4};
  Mesh* mesh = vornMeshBuild(faces, positions, texcoords, 6, 4, buildFlags);
  vornResetState();
  vornOrtho();
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  const GLfloat direction[4] = {-1.0f, 0.0f, 1.0f, 0.0f};  // from the left, on the normals' side
  const GLfloat white[4] = {1, 1, 1, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, direction);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  vornMeshDraw(mesh, 0x140);
  glDisable(GL_LIGHTING);
  std::vector<uint8_t> pixels = vornTestReadPixels(0, 32, 64, 1);
  std::vector<int> row;
  for (int x : {4, 16, 28, 36, 48, 60}) row.push_back(pixels[x * 4]);
  return row;
}
}  // namespace

TEST_F(MeshTest, FlatMeshesKeepTheirFaceNormalsEvenWhenDrawnSmooth) {
  // The halves' normals are (-+0.45, 0, 0.89); the light comes from (-1, 0, 1).
  std::vector<int> flat = litRoof(0x8000);
  std::vector<int> smooth = litRoof(0);
  std::vector<int> otherBits = litRoof(0x1);
  // Flat: each half uniform, the halves different.
  EXPECT_NEAR(flat[0], flat[2], 1);
  EXPECT_NEAR(flat[3], flat[5], 1);
  EXPECT_GT(std::abs(flat[0] - flat[5]), 40);
  // Smooth: the shade changes across each half (the ridge normal is the average).
  EXPECT_GT(std::abs(smooth[0] - smooth[2]), 10);
  EXPECT_EQ(otherBits, smooth) << "bits other than 0x8000 do not change the build";
}

TEST_F(MeshTest, TextureCoordinatesReachEveryUnitOnBothPaths) {
  const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};
  GLuint texture = 0;
  glGenTextures(1, &texture);
  for (DrawFlags buildFlags : {0u, 0x8000u}) {
    Mesh* grid = vornGrid(1, 1, Vec3{2, 0, 2}, buildFlags);
    for (int unit = 0; unit < 4; ++unit) {
      SCOPED_TRACE(testing::Message() << "build 0x" << std::hex << buildFlags << " unit " << unit);
      vornResetState();
      vornOrtho();
      glRotatef(90.0f, 1.0f, 0.0f, 0.0f);  // the grid's (x, 0, z) shows as (x, -z)
      glActiveTextureARB(GL_TEXTURE0_ARB + unit);
      glBindTexture(GL_TEXTURE_2D, texture);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glEnable(GL_TEXTURE_2D);
      glActiveTextureARB(GL_TEXTURE0_ARB);
      vornMeshDraw(grid, 0x140);
      glActiveTextureARB(GL_TEXTURE0_ARB + unit);
      glDisable(GL_TEXTURE_2D);
      glActiveTextureARB(GL_TEXTURE0_ARB);
      std::vector<uint8_t> pixels = vornTestReadPixels(0, 0, 64, 64);
      auto at = [&](int x, int y) { return pixels.data() + (y * 64 + x) * 4; };
      // v = 0 at the top: texel row 0 (red, green) above texel row 1 (blue, yellow).
      EXPECT_EQ(at(8, 56)[0], 255);  // upper left: red
      EXPECT_EQ(at(8, 56)[1], 0);
      EXPECT_EQ(at(56, 56)[1], 255);  // upper right: green
      EXPECT_EQ(at(56, 56)[0], 0);
      EXPECT_EQ(at(8, 8)[2], 255);  // lower left: blue
      EXPECT_EQ(at(56, 8)[0], 255);  // lower right: yellow
      EXPECT_EQ(at(56, 8)[1], 255);
    }
  }
  glDeleteTextures(1, &texture);
}
