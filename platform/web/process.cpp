// Files, child processes and interrupts in a page: the files are emscripten's in-memory file
// system (the page writes the data files there before the program starts); there are no child
// processes, so a capture to a video (ffmpeg) is refused with a reason.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

const char platformPathSeparator = '/';

// The page runs the program from the root of its file system, where data/ is.
const char* platformProgramDir() { return ""; }
// Standard error is the browser's console, a log of whole lines.
bool platformStderrIsTerminal() { return false; }

bool platformIsFolder(const char* path) {
  struct stat s;
  return stat(path, &s) == 0 && S_ISDIR(s.st_mode);
}

bool platformMakeFolder(const char* path) { return mkdir(path, 0755) == 0 || errno == EEXIST; }

bool platformTempFile(char* path, size_t size) {
  const char* pattern = "/tmp/vorn-capture-XXXXXX";
  if (size <= std::strlen(pattern)) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::snprintf(path, size, "%s", pattern);
  int fd = mkstemp(path);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool platformTruncateFile(const char* path, int64_t length) {
  return truncate(path, static_cast<off_t>(length)) == 0;
}

struct PlatformChild {};

PlatformChild* platformStartPiped(const char* const* argv) {
  char text[256];
  std::snprintf(text, sizeof text, "a page cannot run other programs (%s): capture to a folder "
                "ending in '/' or use the desktop build", argv && argv[0] ? argv[0] : "?");
  platformSetError(text);
  return nullptr;
}

bool platformChildWrite(PlatformChild*, const void*, size_t) { return false; }
int platformChildFinish(PlatformChild*) { return 127; }
