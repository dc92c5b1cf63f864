// A capture whose frames N worker processes render on this machine (--capture OUT --jobs N).
// Section index:
//   1. workers   (forked before anything is opened; each opens its own display and production,
//                 then renders the ranges it is sent, its frames as raw RGB on a pipe)
//   2. queue     (short ranges handed out in order to whichever worker is free; frames gathered
//                 until the capture takes them)
//   3. the run   (the capture takes its frames in order from the queue, straight to the encoder)
//
// Every frame is a function of its place on the grid, the shared generator included, so a
// worker renders any range exactly as a one-process capture renders it there. The parent only
// gathers and encodes: no frame touches the disk before the encoder has it, and the encoder
// runs while the workers render.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture.h"
#include "capture/files.h"
#include "capture/offline.h"
#include "capture/session.h"
#include "shell/errors.h"

namespace {

// ============================================================================================
// 1. workers
// ============================================================================================

// Rasterizer threads for the whole machine: LP_NUM_THREADS if set (0: every worker rasterizes
// on its own thread), else the processors this process may run on (llvmpipe's own default).
int rasterizerThreads() {
  if (const char* given = std::getenv("LP_NUM_THREADS")) {
    char* end = nullptr;
    long n = std::strtol(given, &end, 10);
    if (end != given && *end == '\0' && n >= 0 && n <= 1024) return static_cast<int>(n);
  }
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return 1;
}

// Writes all of data; false once the reader has gone.
bool writeAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The next range "FIRST COUNT\n" (grid frames) from the parent; false when it has no more.
// A byte at a time: ranges are few, and nothing may be read past the line.
bool readRange(int fd, int64_t* first, int64_t* count) {
  char line[64];
  size_t length = 0;
  for (;;) {
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') break;
    if (length + 1 < sizeof line) line[length++] = c;
  }
  line[length] = '\0';
  long long a, b;
  if (std::sscanf(line, "%lld %lld", &a, &b) != 2 || a < 0 || b < 1) return false;
  *first = a;
  *count = b;
  return true;
}

// A worker: renders the ranges it is sent until the parent closes the line, then ends with
// status 0. Stopped by a signal, it ends quietly with 128 + the signal: the parent says what
// the capture kept. A parent that stops reading ends it too.
[[noreturn]] void runWorker(const OfflineRequest& request, float aspect, int fps, int commands,
                            int frames) {
  offlineCaptureSessionOpen(request, aspect);
  std::vector<uint8_t> rgb;
  int64_t first = 0, count = 0;
  int status = 0;
  while (status == 0 && readRange(commands, &first, &count)) {
    for (int64_t k = first; k < first + count && status == 0; ++k) {
      if (int signalNumber = offlineInterruptSignal()) {
        status = 128 + signalNumber;
        break;
      }
      offlineRenderFrame(k, fps, &rgb);
      if (!writeAll(frames, rgb.data(), rgb.size())) status = 1;
    }
  }
  if (int signalNumber = offlineInterruptSignal()) status = 128 + signalNumber;
  offlineSessionClose();
  std::fflush(stderr);
  std::exit(status);
}

struct Worker {
  pid_t pid = -1;
  int commands = -1;  // ranges to it
  int frames = -1;    // its frames, raw RGB
  int messages = -1;  // its stderr
  std::string pending;                  // the start of a line of its stderr
  int64_t next = 0, end = 0;            // its range's frames still to come (capture places)
  std::vector<uint8_t> arriving;        // frame `next` as it arrives
  size_t arrived = 0;                   // bytes of it so far
  bool exited = false;
  int status = 0;
};

pid_t parentPid = 0;
std::vector<Worker> workers;
int jobCount = 0;

// ============================================================================================
// 2. queue
// ============================================================================================

int64_t captureFirst = 0, captureCount = 0;  // the capture's grid frames
int64_t handedOut = 0;                      // frames [0, handedOut) are in some worker's range
int64_t taken = 0;                          // frames [0, taken) are the encoder's
size_t frameBytes = 0;
int64_t aheadLimit = 0;  // frames gathered ahead of the next one taken, at most
int64_t rangeLimit = 0;  // frames in one range, at most
std::map<int64_t, std::vector<uint8_t>> gathered;  // frames that came before their turn
std::vector<std::vector<uint8_t>> spareFrames;
bool stopping = false;
std::string failure;  // why the run cannot go on ("" while it can)

std::vector<uint8_t> frameBuffer() {
  std::vector<uint8_t> buffer;
  if (!spareFrames.empty()) {
    buffer.swap(spareFrames.back());
    spareFrames.pop_back();
  }
  buffer.resize(frameBytes);
  return buffer;
}

void closeFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// Frames per range: a second of video while much is left, less towards the end so that the
// workers finish together (each range costs no more than its frames: a worker puts the
// generator where any frame needs it).
int64_t nextRangeSize() {
  const int64_t left = captureCount - handedOut;
  return std::max<int64_t>(1, std::min(rangeLimit, left / (2 * jobCount)));
}

// Gives every free worker the next range, in order; a free worker finds its line closed once
// every frame is handed out.
void handOutRanges() {
  for (size_t w = 0; w < workers.size(); ++w) {
    Worker& worker = workers[w];
    if (worker.exited || worker.commands < 0 || worker.next < worker.end) continue;
    if (handedOut >= captureCount) {
      closeFd(&worker.commands);
      continue;
    }
    const int64_t size = std::min(nextRangeSize(), captureCount - handedOut);
    char line[64];
    int length = std::snprintf(line, sizeof line, "%lld %lld\n",
                               static_cast<long long>(captureFirst + handedOut),
                               static_cast<long long>(size));
    if (!writeAll(worker.commands, reinterpret_cast<const uint8_t*>(line),
                  static_cast<size_t>(length))) {
      if (failure.empty())
        failure = "worker " + std::to_string(w) + "/" + std::to_string(jobCount) +
                  " stopped taking frames";
      return;
    }
    // VORN_DEBUG_JOBS=1: every range as it is handed out (the tests read the queue this way).
    static const bool debug = std::getenv("VORN_DEBUG_JOBS") != nullptr;
    if (debug)
      std::fprintf(stderr, "vorn-jobs worker=%zu frames=%lld+%lld\n", w,
                   static_cast<long long>(captureFirst + handedOut), static_cast<long long>(size));
    worker.next = handedOut;
    worker.end = handedOut + size;
    handedOut += size;
  }
}

std::string exitText(int status) {
  char text[64];
  if (WIFEXITED(status)) std::snprintf(text, sizeof text, "status %d", WEXITSTATUS(status));
  else std::snprintf(text, sizeof text, "signal %d", WTERMSIG(status));
  return text;
}

// Passes on a worker's lines, named (its errors, or a library's warnings).
void passOnMessages(Worker& worker, size_t index, bool all) {
  size_t newline;
  while ((newline = worker.pending.find('\n')) != std::string::npos ||
         (all && !worker.pending.empty())) {
    std::string line = worker.pending.substr(0, newline);
    worker.pending.erase(0, newline == std::string::npos ? std::string::npos : newline + 1);
    if (line.compare(0, 6, "VORN: ") == 0) line.erase(0, 6);
    if (!line.empty())
      std::fprintf(stderr, "\nvorn: worker %zu/%d: %s\n", index, jobCount, line.c_str());
  }
}

// A worker's stderr has ended: it has ended too.
void reap(Worker& worker, size_t index) {
  while (waitpid(worker.pid, &worker.status, 0) < 0 && errno == EINTR) {
  }
  worker.exited = true;
  closeFd(&worker.frames);
  closeFd(&worker.commands);
  const bool ok = WIFEXITED(worker.status) && WEXITSTATUS(worker.status) == 0;
  if (stopping || !failure.empty() || offlineInterruptSignal()) return;
  if (!ok)
    failure = "worker " + std::to_string(index) + "/" + std::to_string(jobCount) + " failed (" +
              exitText(worker.status) + ")";
  else if (worker.next < worker.end)
    failure = "worker " + std::to_string(index) + "/" + std::to_string(jobCount) +
              " ended before its frames";
}

// Waits at most timeoutMs for the workers, then takes what they sent: frames, lines, ends.
// A worker whose next frame lies too far ahead of the encoder is not read (it waits on its
// pipe), so that the frames held here stay within aheadLimit.
void pump(int timeoutMs) {
  std::vector<pollfd> polled;
  std::vector<std::pair<size_t, bool>> owners;  // worker, frames (else messages)
  for (size_t w = 0; w < workers.size(); ++w) {
    Worker& worker = workers[w];
    if (worker.frames >= 0 && worker.next < worker.end && worker.next < taken + aheadLimit) {
      polled.push_back(pollfd{worker.frames, POLLIN, 0});
      owners.push_back({w, true});
    }
    if (worker.messages >= 0) {
      polled.push_back(pollfd{worker.messages, POLLIN, 0});
      owners.push_back({w, false});
    }
  }
  if (polled.empty()) return;
  if (poll(polled.data(), polled.size(), timeoutMs) <= 0) return;
  for (size_t p = 0; p < polled.size(); ++p) {
    if (!(polled[p].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    const size_t w = owners[p].first;
    Worker& worker = workers[w];
    if (owners[p].second) {
      if (worker.frames < 0) continue;
      if (worker.arriving.size() != frameBytes) worker.arriving = frameBuffer();
      ssize_t n = read(worker.frames, worker.arriving.data() + worker.arrived,
                       frameBytes - worker.arrived);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        closeFd(&worker.frames);  // it has ended: its stderr says how
        continue;
      }
      worker.arrived += static_cast<size_t>(n);
      if (worker.arrived == frameBytes) {
        gathered[worker.next].swap(worker.arriving);
        worker.arrived = 0;
        ++worker.next;
        if (worker.next == worker.end) handOutRanges();
      }
    } else {
      char buffer[4096];
      ssize_t n = read(worker.messages, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        worker.pending.append(buffer, static_cast<size_t>(n));
        passOnMessages(worker, w, false);
      } else {
        passOnMessages(worker, w, true);
        closeFd(&worker.messages);
        reap(worker, w);
      }
    }
  }
}

// Stops every worker still running (the signal given, else SIGTERM) and waits for them: a
// worker ends after the frame it is on; one that does not within a while is killed.
void stopWorkers(int signalNumber) {
  if (getpid() != parentPid) return;  // a worker's own exit
  stopping = true;
  for (Worker& worker : workers) {
    if (worker.exited) continue;
    kill(worker.pid, signalNumber ? signalNumber : SIGTERM);
    // No more ranges, and no reader: a worker blocked on either sees the end at once.
    closeFd(&worker.commands);
    closeFd(&worker.frames);
    closeFd(&worker.messages);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (Worker& worker : workers) {
    while (!worker.exited) {
      pid_t ended = waitpid(worker.pid, &worker.status, WNOHANG);
      if (ended == worker.pid || (ended < 0 && errno != EINTR)) {
        worker.exited = true;
      } else if (std::chrono::steady_clock::now() > deadline) {
        kill(worker.pid, SIGKILL);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }
}

void stopWorkersAtExit() { stopWorkers(SIGTERM); }

void startWorkers(const OfflineRequest& request, float aspect, int fps) {
  parentPid = getpid();
  std::atexit(stopWorkersAtExit);  // a fatal error of the parent takes its workers with it
  // A worker that has gone shows as a failed write, not as a dead parent (and the other way).
  signal(SIGPIPE, SIG_IGN);
  const int threads = rasterizerThreads();
  workers.resize(static_cast<size_t>(jobCount));
  for (int i = 0; i < jobCount; ++i) {
    int commands[2], frames[2], messages[2];
    if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(frames, O_CLOEXEC) != 0 ||
        pipe2(messages, O_CLOEXEC) != 0)
      vornFatalf("cannot start worker %d/%d: %s", i, jobCount, std::strerror(errno));
    // Room for two frames in the pipe where the system allows it (else its usual limit, 1 MiB,
    // a frame of 640x480): a worker goes on with its next frame while the parent is busy with
    // the encoder.
    const size_t room = std::min<size_t>(2 * frameBytes, 16 << 20);
    if (fcntl(frames[0], F_SETPIPE_SZ, static_cast<int>(room)) < 0)
      fcntl(frames[0], F_SETPIPE_SZ, static_cast<int>(std::min<size_t>(room, 1 << 20)));
    // The machine's rasterizer threads shared out: two processes of one thread each render
    // faster than one process of two (less waiting between a frame's passes).
    const std::string lpThreads =
        threads == 0 ? "0"
                     : std::to_string(std::max(1, threads / jobCount + (i < threads % jobCount ? 1 : 0)));
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) vornFatalf("cannot start worker %d/%d: %s", i, jobCount, std::strerror(errno));
    if (pid == 0) {
      // In the parent's process group: a terminal's Ctrl+C reaches every worker at once. A
      // parent killed outright takes its workers with it.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parentPid) _exit(1);
      for (int w = 0; w < i; ++w) {  // the other workers' lines: theirs to close
        closeFd(&workers[static_cast<size_t>(w)].commands);
        closeFd(&workers[static_cast<size_t>(w)].frames);
        closeFd(&workers[static_cast<size_t>(w)].messages);
      }
      workers.clear();
      close(commands[1]);
      close(frames[0]);
      close(messages[0]);
      dup2(messages[1], 2);
      close(messages[1]);
      setenv("LP_NUM_THREADS", lpThreads.c_str(), 1);
      runWorker(request, aspect, fps, commands[0], frames[1]);
    }
    close(commands[0]);
    close(frames[1]);
    close(messages[1]);
    Worker& worker = workers[static_cast<size_t>(i)];
    worker.pid = pid;
    worker.commands = commands[1];
    worker.frames = frames[0];
    worker.messages = messages[0];
  }
}

// ============================================================================================
// 3. the run
// ============================================================================================

// The capture's frame i, as soon as a worker has sent it. Frames already here are given even
// after an interruption, so that the capture keeps every frame up to the first missing one.
OfflineSourceResult takeFrame(int64_t i, std::vector<uint8_t>* rgb, std::string* why) {
  pump(0);  // whatever the workers have sent, before the encoder keeps this process busy
  for (;;) {
    auto found = gathered.find(i);
    if (found != gathered.end()) {
      rgb->swap(found->second);
      spareFrames.push_back(std::move(found->second));
      gathered.erase(found);
      taken = i + 1;
      break;
    }
    // An interruption first: a worker stopped by the same Ctrl+C has not failed.
    if (offlineInterrupted()) {
      stopWorkers(offlineInterruptSignal());
      return offlineSourceStopped;
    }
    if (!failure.empty()) {
      stopWorkers(SIGTERM);
      *why = failure;
      return offlineSourceFailed;
    }
    pump(100);
  }
  if (taken == captureCount) {
    // The last frame: every worker has been told there is no more; a worker that then fails
    // (a leak checker's verdict, say) fails the capture.
    handOutRanges();
    while (failure.empty() && std::any_of(workers.begin(), workers.end(),
                                          [](const Worker& w) { return !w.exited; }))
      pump(100);
    if (!failure.empty()) {
      *why = failure;
      return offlineSourceFailed;
    }
  }
  return offlineSourceFrame;
}

}  // namespace

int offlineRunJobs(const OfflineRequest& request) {
  jobCount = request.jobs;
  const int fps = request.fps > 0 ? request.fps : 60;
  const float aspect = request.aspect;  // 0: square pixels
  frameBytes = static_cast<size_t>(request.width) * request.height * 3;
  // At most 256 MiB of frames wait here for their turn (at least two per worker), and a range
  // is at most a second of video and half of a worker's share of that.
  aheadLimit = std::max<int64_t>(2 * jobCount, (int64_t{256} << 20) / static_cast<int64_t>(frameBytes));
  rangeLimit = std::max<int64_t>(1, std::min<int64_t>(fps, aheadLimit / (2 * jobCount)));
  // The workers first, before this process opens the song: each starts from a clean process,
  // and their precalc runs while the song is decoded here (this process opens no display).
  startWorkers(request, aspect, fps);
  offlineJoinSessionOpen(request.width, request.height, aspect, request.loop, request.startSample,
                         request.durationSamples);
  offlineFrameRange(request, fps, &captureFirst, &captureCount);
  handOutRanges();
  OfflineRequest whole = request;
  whole.aspect = aspect;
  offlineCaptureSource = takeFrame;
  offlineCaptureSourceStops = true;
  int status = offlineRunCapture(whole);
  offlineCaptureSource = nullptr;
  offlineCaptureSourceStops = false;
  offlineSessionClose();
  return status;
}
