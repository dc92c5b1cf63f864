// The program's folder, child processes and interrupts on POSIX (the Linux build's platform;
// its files are in platform/posix/files.cpp, shared with the page).
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/platform.h"

bool platformStderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

const char* platformProgramDir() {
  static std::string dir;
  static bool looked = false;
  if (!looked) {
    looked = true;
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
      exe[n] = 0;
      const char* slash = std::strrchr(exe, '/');
      if (slash) dir.assign(exe, slash - exe);
    }
  }
  return dir.c_str();
}

struct PlatformChild {
  pid_t pid;
  int fd;
};

PlatformChild* platformStartPiped(const char* const* argv) {
  // A program that stops reading shows as a failed write, not as a dead vorn.
  signal(SIGPIPE, SIG_IGN);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    platformSetError(std::strerror(errno));
    return nullptr;
  }
  pid_t pid = fork();
  if (pid < 0) {
    platformSetError(std::strerror(errno));
    close(pipeFds[0]);
    close(pipeFds[1]);
    return nullptr;
  }
  if (pid == 0) {
    // Out of the terminal's process group: Ctrl+C reaches vorn alone, which then closes the
    // pipe so that the program finishes its output properly.
    setpgid(0, 0);
    dup2(pipeFds[0], 0);
    close(pipeFds[0]);
    close(pipeFds[1]);
    execvp(argv[0], const_cast<char* const*>(argv));
    std::fprintf(stderr, "vorn: cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  close(pipeFds[0]);
  PlatformChild* child = new (std::nothrow) PlatformChild{pid, pipeFds[1]};
  return child;
}

bool platformChildWrite(PlatformChild* child, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(child->fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int platformChildFinish(PlatformChild* child) {
  if (child->fd >= 0) close(child->fd);
  int status = 0;
  while (waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
  }
  delete child;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// SIGINT and SIGTERM are caught (in place of SDL's handlers, which would only queue a quit
// event) so that a run can stop at a point of its choosing.
static volatile sig_atomic_t interruptSignal = 0;

static void onInterrupt(int signal) {
  if (!interruptSignal) interruptSignal = signal;
}

void platformCatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int platformInterrupt() { return interruptSignal; }
