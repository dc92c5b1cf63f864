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

bool platformTempFile(char* path, size_t size) {
  const char* pattern = "/tmp/vorn-capture-XXXXXX";
  // The pattern has 24 characters, so 25 bytes, terminating null included, is the smallest size
  // accepted.
  if (size <= std::strlen(pattern)) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::snprintf(path, size, "%s", pattern);
  // Replaces the X's in place, so path then names the file created.
  int fd = mkstemp(path);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool platformTruncateFile(const char* path, int64_t length) {
  return truncate(path, static_cast<off_t>(length)) == 0;
}
