#include <gtest/gtest.h>

#include "platform/gl.h"
#include "platform/platform.h"
#include "shell/errors.h"
#include "support/glcontext.h"

// Real errors provoked on this driver, and the name table for the codes it cannot produce.
TEST(GlErrors, ProvokedErrorsAreFatalWithTheirNames) {
  // Threadsafe style re-executes the test binary for each child, so none inherits the parent's GL
  // context through a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  vornTestGLContext();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  vornCheckGlError();  // nothing pending: returns
  struct Case {
    void (*provoke)();
    const char* name;
  } cases[] = {
      {[] { glEnable(0x1234); }, "GL_INVALID_ENUM"},
      {[] { glLineWidth(-1.0f); }, "GL_INVALID_VALUE"},
      {[] { glEnd(); }, "GL_INVALID_OPERATION"},
      {[] { glMatrixMode(GL_PROJECTION); for (int i = 0; i < 100; ++i) glPushMatrix(); }, "GL_STACK_OVERFLOW"},
      {[] { glMatrixMode(GL_PROJECTION); glPopMatrix(); }, "GL_STACK_UNDERFLOW"},
  };
  for (const Case& c : cases) {
    // If the check returned, exit(0) would end the child and fail the expected status 1.
    EXPECT_EXIT(
        {
          vornTestGLContext();
          c.provoke();
          vornCheckGlError();
          std::exit(0);
        },
        testing::ExitedWithCode(1), std::string("VORN: ") + c.name + "\n")
        << c.name;
  }
  EXPECT_STREQ(vornGlErrorName(GL_OUT_OF_MEMORY), "GL_OUT_OF_MEMORY");
  // The value right after GL_OUT_OF_MEMORY (0x0505) already gets the fallback name.
  EXPECT_STREQ(vornGlErrorName(0x0506), "UNKNOWN GL_ERROR");
  EXPECT_STREQ(vornGlErrorName(0x9999), "UNKNOWN GL_ERROR");
}

// What a windowing layer leaves pending is read away: whatever it was, nothing remains for the
// frame's check, and a second drain finds nothing.
TEST(GlErrors, DrainLeavesNothingPending) {
  vornTestGLContext();
  EXPECT_EQ(platformDrainGlErrors(), 0);
  glEnable(0x1234);        // GL_INVALID_ENUM
  glLineWidth(-1.0f);      // GL_INVALID_VALUE
  glEnd();                 // GL_INVALID_OPERATION
  const int drained = platformDrainGlErrors();
  // A driver may keep one flag per kind of error or only the first error (Mesa does).
  EXPECT_GE(drained, 1);
  EXPECT_LE(drained, 3);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(platformDrainGlErrors(), 0);
  vornCheckGlError();  // returns: nothing is pending
}
