#include <gtest/gtest.h>

#include "shell/capabilities.h"

TEST(Capabilities, ExtensionEntriesMatchWhole) {
  const char* list = "GL_ARB_multitexture GL_ARB_texture_env_combine  GL_EXT_x GL_ARB_texture_env_dot3";
  struct Case {
    const char* extensions;
    const char* name;
    int listed;
  } cases[] = {
      {list, "GL_ARB_multitexture", 1},           // first entry
      {list, "GL_ARB_texture_env_combine", 1},    // followed by two blanks
      {list, "GL_EXT_x", 1},                      // after an empty entry
      {list, "GL_ARB_texture_env_dot3", 1},       // last entry, no blank after it
      {list, "GL_ARB_texture_env", 0},            // prefix of a longer entry
      {list, "GL_ARB_multitexture_more", 0},      // longer than an entry it begins with
      {list, "GL_EXT", 0},
      {list, "ARB_multitexture", 0},              // suffix of an entry
      {list, "", 0},                              // empty entries match nothing
      {"", "GL_EXT_x", 0},
      {"GL_EXT_x ", "GL_EXT_x", 1},
      {"GL_EXT_xy", "GL_EXT_x", 0},
      {nullptr, "GL_EXT_x", 0},
      {list, nullptr, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vornExtensionListed(c.extensions, c.name), c.listed)
        << "'" << (c.name ? c.name : "(null)") << "' in '"
        << (c.extensions ? c.extensions : "(null)") << "'";
}

TEST(Capabilities, VersionChoosesClampWrapMode) {
  const unsigned clamp = 0x2900, edge = 0x812F;
  struct Case {
    const char* version;
    unsigned mode;
  } cases[] = {
      {"1.1.0", clamp},
      {"1.2", edge},
      {"2.0.1 NVIDIA 1.2.3", edge},
      {"4.5 (Compatibility Profile) Mesa 22.3.6", edge},
      {"1.0", clamp},
      {"0.9", clamp},
      {"1.", clamp},          // one number only
      {"1", clamp},
      {"OpenGL ES 3.2", clamp},
      {"", clamp},
      {nullptr, clamp},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vornWrapModeForVersion(c.version), c.mode) << (c.version ? c.version : "(null)");
  EXPECT_EQ(clampWrapMode, clamp);  // until the visual check has run
}
