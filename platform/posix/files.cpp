// Files on POSIX systems: the Linux build's, and the page's (emscripten's file system in memory).
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

// Answers file requests with direct POSIX calls and keeps no state; a failed call leaves its
// reason in errno.
const char platformPathSeparator = '/';

bool platformIsFolder(const char* path) {
  // stat follows symbolic links, so a link to a folder counts.
  struct stat s;
  return stat(path, &s) == 0 && S_ISDIR(s.st_mode);
}

bool platformMakeFolder(const char* path) { return mkdir(path, 0755) == 0 || errno == EEXIST; }

// In $TMPDIR where it names a folder this process can write in, otherwise in /tmp: a TMPDIR
// that is empty, missing, not a folder or not writable falls back rather than failing the run.
bool platformTempFile(char* path, size_t size) {
  const char* folder = std::getenv("TMPDIR");
  if (!folder || !*folder || !platformIsFolder(folder) || access(folder, W_OK | X_OK) != 0)
    folder = "/tmp";
  size_t length = std::strlen(folder);
  while (length > 0 && folder[length - 1] == '/') --length;  // "/tmp/" and "/" without "//"
  const char name[] = "/vorn-capture-XXXXXX";
  if (size <= length + std::strlen(name)) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::snprintf(path, size, "%.*s%s", static_cast<int>(length), folder, name);
  int fd = mkstemp(path);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool platformTruncateFile(const char* path, int64_t length) {
  return truncate(path, static_cast<off_t>(length)) == 0;
}
