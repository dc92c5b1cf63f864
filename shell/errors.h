// Fatal errors and warnings: the only way the engine reports trouble.
//
// A fatal error prints its text on stderr, shows it in a box captioned "VORN" (when a display
// can show one and boxes are enabled), closes the display (restoring the desktop's mode), stops
// the audio device and ends the process with status 1. A warning does the same reporting and
// returns. Formatted texts are cut at the 8000-byte buffer, never written past it.
#pragma once

[[noreturn]] void vornFatal(const char* text);
[[noreturn]] void vornFatalf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void vornWarn(const char* text);
void vornWarnf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reads glGetError once; any error is fatal with the error's name.
void vornCheckGlError();
// The text vornCheckGlError shows for a glGetError result ("UNKNOWN GL_ERROR" for unknown codes).
const char* vornGlErrorName(unsigned code);

// Non-interactive runs (offline rendering, tests) report on stderr only and never block on a box.
void vornSetMessageBoxes(bool enabled);

// What a fatal error closes the display with (restoring the desktop's mode): the display
// registers its own close when it opens one. Until then (an offline session, a test's context)
// the platform's window is closed and the cursor shown.
typedef void (*VornDisplayCloser)();
void vornSetDisplayCloser(VornDisplayCloser closer);

// Fuzzing and tests only: a hook that a fatal error calls first, with its text. A hook that jumps
// back (longjmp) to its caller lets a harness observe the failure and go on; a hook that returns
// lets the normal fatal ending run. Null, the default, is the normal ending.
typedef void (*VornFatalHook)(const char* text);
void vornSetFatalHook(VornFatalHook hook);

// A usage error (bad command line): the text on stderr, then exit status 2.
[[noreturn]] void vornUsageError(const char* text);
