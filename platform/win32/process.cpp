// Files, child processes and the console on Win32.
#include <windows.h>

#include <direct.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/commandline.h"
#include "platform/platform.h"

const char platformPathSeparator = '\\';

// A console is a character device; a file or a pipe (a log, a script's capture) is not.
bool platformStderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

// vorn.exe is a GUI program (no console window pops up when it is double-clicked), so a command
// prompt that starts it hands it no console. It joins the console of whoever started it, if
// any: standard streams that lead nowhere then go to that console, so that --help, the offline
// modes' progress and every error text still reach a command prompt, and Ctrl+C there reaches
// the program (platformCatchInterrupts). Streams that were redirected, or that Wine gives from a
// Unix terminal, are left alone.
namespace {
bool streamUsable(DWORD which) {
  HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

struct ConsoleJoin {
  ConsoleJoin() {
    bool out = streamUsable(STD_OUTPUT_HANDLE), err = streamUsable(STD_ERROR_HANDLE);
    // Joined even when both streams are redirected: Ctrl+C in that console then reaches us too.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
      if (!out) std::freopen("CONOUT$", "w", stdout);
      if (!err) std::freopen("CONOUT$", "w", stderr);
    }
    // Lines end as on Linux (a console shows them the same): scripts that read the text,
    // Wine's tests among them, see the same bytes from both builds.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
  }
} consoleJoin;
}  // namespace

const char* platformProgramDir() {
  static std::string dir;
  static bool looked = false;
  if (!looked) {
    looked = true;
    char exe[MAX_PATH * 4];
    DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
    if (n > 0 && n < sizeof exe) {
      exe[n] = 0;
      char* slash = std::strrchr(exe, '\\');
      char* forward = std::strrchr(exe, '/');
      if (forward > slash) slash = forward;
      if (slash) dir.assign(exe, slash - exe);
    }
  }
  return dir.c_str();
}

bool platformIsFolder(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool platformMakeFolder(const char* path) {
  // A drive ("C:") is there or not; it cannot be made.
  if (std::strlen(path) == 2 && path[1] == ':') return true;
  return _mkdir(path) == 0 || errno == EEXIST || platformIsFolder(path);
}

bool platformTempFile(char* path, size_t size) {
  char folder[MAX_PATH + 1];
  char name[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof folder, folder);
  if (n == 0 || n > sizeof folder || GetTempFileNameA(folder, "vrn", 0, name) == 0) {
    errno = ENOENT;
    return false;
  }
  if (std::strlen(name) >= size) {
    DeleteFileA(name);
    errno = ENAMETOOLONG;
    return false;
  }
  std::snprintf(path, size, "%s", name);
  return true;
}

bool platformTruncateFile(const char* path, int64_t length) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER at;
  at.QuadPart = length;
  bool ok = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  CloseHandle(file);
  return ok;
}

// ---- child processes ------------------------------------------------------------------------
struct PlatformChild {
  HANDLE process;
  HANDLE input;  // our end of the pipe
};

PlatformChild* platformStartPiped(const char* const* argv) {
  std::string commandLine = vornCommandLine(argv);
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 20)) {
    platformSetError("cannot make a pipe");
    return nullptr;
  }
  SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);  // the child gets the reading end only
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = readEnd;
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  std::string mutableLine = commandLine;  // CreateProcessA may write into it
  // A process group of its own: Ctrl+C reaches vorn alone, which then closes the pipe so that
  // the program finishes its output properly. No console window of its own either.
  BOOL made = CreateProcessA(nullptr, &mutableLine[0], nullptr, nullptr, TRUE,
                             CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW, nullptr, nullptr,
                             &startup, &info);
  DWORD error = GetLastError();
  CloseHandle(readEnd);
  if (!made) {
    CloseHandle(writeEnd);
    char text[512];
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      std::snprintf(text, sizeof text, "no %s program found on the PATH (%s.exe)", argv[0], argv[0]);
    else
      std::snprintf(text, sizeof text, "CreateProcess failed for %s (error %lu)", argv[0],
                    static_cast<unsigned long>(error));
    platformSetError(text);
    return nullptr;
  }
  CloseHandle(info.hThread);
  PlatformChild* child = new (std::nothrow) PlatformChild{info.hProcess, writeEnd};
  return child;
}

bool platformChildWrite(PlatformChild* child, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(child->input, p, chunk, &written, nullptr) || written == 0) return false;
    p += written;
    size -= written;
  }
  return true;
}

int platformChildFinish(PlatformChild* child) {
  if (child->input) CloseHandle(child->input);
  WaitForSingleObject(child->process, INFINITE);
  DWORD code = 0;
  int status = GetExitCodeProcess(child->process, &code) ? static_cast<int>(code) : -1;
  CloseHandle(child->process);
  delete child;
  return status;
}
