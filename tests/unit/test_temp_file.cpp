// Temporary files (a capture's song on its way to the encoder): where TMPDIR sends them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

// TMPDIR as a case sets it (or unsets it), put back as it was afterwards.
class TmpdirScope {
 public:
  // A null value unsets TMPDIR, while an empty string sets it to empty; the cases below test both.
  explicit TmpdirScope(const char* value) {
    const char* was = std::getenv("TMPDIR");
    had_ = was != nullptr;
    // Copied before setenv or unsetenv runs, since either may invalidate the pointer getenv
    // returned.
    if (had_) was_ = was;
    if (value)
      setenv("TMPDIR", value, 1);
    else
      unsetenv("TMPDIR");
  }
  ~TmpdirScope() {
    if (had_)
      setenv("TMPDIR", was_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

 private:
  // Tells an unset TMPDIR from an empty one, which was_ alone could not.
  bool had_ = false;
  std::string was_;
};

// Cuts at the last slash, so "/tmp/x" gives "/tmp"; a path with no slash comes back whole.
std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

TEST(TempFile, FollowsAUsableTmpdirElseTmp) {
  // A writable array, because mkdtemp replaces the X's in place.
  char base[] = "/tmp/vorn-tempfile-test-XXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  const std::string folder = base;
  const std::string plainFile = folder + "/a-file";
  std::FILE* f = std::fopen(plainFile.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  struct Case {
    const char* what;
    bool set;
    std::string tmpdir;
    std::string folder;  // where the file must be made
  } cases[] = {
      {"unset", false, "", "/tmp"},
      {"a folder", true, folder, folder},
      {"a folder with trailing slashes", true, folder + "//", folder},
      {"empty", true, "", "/tmp"},
      {"missing", true, folder + "/missing", "/tmp"},
      {"a file, not a folder", true, plainFile, "/tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Lives for one pass of the loop, so TMPDIR is restored before the next case, even when an
    // ASSERT returns early.
    TmpdirScope scope(c.set ? c.tmpdir.c_str() : nullptr);
    char path[1024];
    ASSERT_TRUE(platformTempFile(path, sizeof path)) << std::strerror(errno);
    const std::string made = path;
    EXPECT_EQ(folderOf(made), c.folder) << made;
    // 13 is the length of "vorn-capture-"; the rest of the name varies.
    EXPECT_EQ(made.substr(made.rfind('/') + 1, 13), "vorn-capture-") << made;
    struct stat s;
    ASSERT_EQ(stat(path, &s), 0) << made;
    EXPECT_TRUE(S_ISREG(s.st_mode));
    EXPECT_EQ(s.st_size, 0);
    EXPECT_EQ(unlink(path), 0);
  }
  // Two files in the same folder are two files.
  {
    TmpdirScope scope(folder.c_str());
    char a[1024], b[1024];
    ASSERT_TRUE(platformTempFile(a, sizeof a));
    ASSERT_TRUE(platformTempFile(b, sizeof b));
    EXPECT_NE(std::string(a), std::string(b));
    // Removed only after both calls, so the second had to avoid a name still in use.
    unlink(a);
    unlink(b);
  }
  unlink(plainFile.c_str());
  // rmdir fails on a folder that is not empty, so this also catches leftovers.
  EXPECT_EQ(rmdir(base), 0) << "a temporary file was left in " << folder;
}

TEST(TempFile, AFolderWithoutWriteAccessFallsBackToTmp) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write in any folder";
  char base[] = "/tmp/vorn-tempfile-test-XXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  ASSERT_EQ(chmod(base, 0555), 0);
  {
    TmpdirScope scope(base);
    char path[1024];
    ASSERT_TRUE(platformTempFile(path, sizeof path)) << std::strerror(errno);
    EXPECT_EQ(folderOf(path), "/tmp") << path;
    unlink(path);
  }
  chmod(base, 0755);
  rmdir(base);
}

TEST(TempFile, ABufferTooShortForThePathIsRefused) {
  char base[] = "/tmp/vorn-tempfile-test-XXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  {
    TmpdirScope scope(base);
    // base + "/vorn-capture-XXXXXX" and its NUL: one byte short, then just enough.
    const size_t needed = std::string(base).size() + 20 + 1;
    char path[128];
    // Cleared so that an older error cannot satisfy the ENAMETOOLONG check.
    errno = 0;
    EXPECT_FALSE(platformTempFile(path, needed - 1));
    EXPECT_EQ(errno, ENAMETOOLONG);
    ASSERT_TRUE(platformTempFile(path, needed));
    EXPECT_EQ(folderOf(path), base);
    unlink(path);
  }
  // Succeeds only if the refused call left no file behind.
  EXPECT_EQ(rmdir(base), 0);
}

}  // namespace
