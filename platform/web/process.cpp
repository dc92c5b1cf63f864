// The program's folder, child processes and interrupts in a page. The files are emscripten's
// in-memory file system (the page writes the data files there before the program starts),
// handled as on Linux (platform/posix/files.cpp); there are no child processes, so a capture to
// a video (ffmpeg) is refused with a reason.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

// The page runs the program from the root of its file system, where data/ is.
const char* platformProgramDir() { return ""; }
// Standard error is the browser's console, a log of whole lines.
bool platformStderrIsTerminal() { return false; }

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
