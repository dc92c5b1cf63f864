#include "shell/errors.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/gl.h"
#include "platform/platform.h"

static char fatalBuffer[8000];
static char warnBuffer[8000];
static bool boxesEnabled = true;
static bool inFatal = false;
static VornFatalHook fatalHook = nullptr;
static VornDisplayCloser displayCloser = nullptr;

void vornSetFatalHook(VornFatalHook hook) { fatalHook = hook; }

void vornSetDisplayCloser(VornDisplayCloser closer) { displayCloser = closer; }

static void closeDisplay() {
  if (displayCloser) {
    displayCloser();
    return;
  }
  platformCloseWindow();
  platformShowCursor(true);
}

void vornSetMessageBoxes(bool enabled) { boxesEnabled = enabled; }

static void report(bool error, const char* text) {
  std::fprintf(stderr, "VORN: %s\n", text);
  std::fflush(stderr);
  if (boxesEnabled) platformMessageBox(error, text);
}

void vornFatal(const char* text) {
  if (fatalHook) fatalHook(text);
  // Once the system has taken the display away every GL call fails: a shader that does not
  // compile or an error code then tells nothing about the program. The run ends as a closed
  // window ends it, without a box; the platform tells the viewer what happened.
  if (platformDisplayLost() && !inFatal) {
    inFatal = true;
    std::fprintf(stderr, "vorn: the display was lost (%s); ending the run\n", text);
    platformAudioHalt();
    closeDisplay();
    std::exit(0);
  }
  if (inFatal) {  // a fatal error while closing down after another one: just leave
    std::fprintf(stderr, "VORN: %s\n", text);
    std::_Exit(1);
  }
  inFatal = true;
  report(true, text);
  // Stop the audio thread first: it must never read the song buffer while the process unwinds.
  platformAudioHalt();
  closeDisplay();
  std::exit(1);
}

void vornFatalf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(fatalBuffer, sizeof fatalBuffer, format, args);  // cuts, never overruns
  va_end(args);
  vornFatal(fatalBuffer);
}

void vornWarn(const char* text) { report(false, text); }

void vornWarnf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(warnBuffer, sizeof warnBuffer, format, args);
  va_end(args);
  vornWarn(warnBuffer);
}

const char* vornGlErrorName(unsigned code) {
  switch (code) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    default: return "UNKNOWN GL_ERROR";
  }
}

void vornCheckGlError() {
  GLenum error = glGetError();
  if (error == GL_NO_ERROR) return;
  // A lost display reports its own error code; its platform has queued the end of the run.
  if (platformDisplayLost()) return;
  vornFatal(vornGlErrorName(error));
}

void vornUsageError(const char* text) {
  std::fprintf(stderr, "vorn: %s\nTry 'vorn --help' for more information.\n", text);
  std::exit(2);
}
