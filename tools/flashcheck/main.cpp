// flashcheck: a second, independent opinion on a capture's flashes (see analyser.h for the
// rule as counted here, and docs/flashes.md).
//
//   flashcheck DIR [--fps 60] [--step N] [--downscale N] [--start S] [--gather S]
//                  [--threads N] [--transitions]
//
// DIR holds frameNNNNNN.png (as `vorn --capture DIR/` writes), numbered without gaps.
// Exit status: 0 the frames pass, 1 they fail (flashes, red flashes or extended flashing),
// 2 the input cannot be read (or the command line is wrong).
#include <CLI/CLI.hpp>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "analyser.h"

namespace fs = std::filesystem;
using flashcheck::Frame;
using flashcheck::Report;

namespace {

// One picture's result as a worker hands it to main. A non-empty error marks a failed read, so
// main checks it before it uses the frame or the size.
struct Decoded {
  Frame frame;
  int width = 0, height = 0;
  std::string error;
};

// Runs on several threads at once and touches only its own locals. Faults go back in error instead
// of being printed, so main can report them in frame order.
Decoded decode(const std::string& path, int downscale) {
  Decoded d;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    d.error = image.message;
    return d;
  }
  // Asks libpng for 8-bit RGB whatever the file holds. It must be set before PNG_IMAGE_SIZE, which
  // works out the buffer from the format.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows without padding, the layout reduceFrame reads.
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    d.error = image.message;
    png_image_free(&image);
    return d;
  }
  d.width = int(image.width);
  d.height = int(image.height);
  // Partial blocks are dropped, so a smaller picture would reduce to no pixels at all: 32x18 at
  // downscale 20 has no full row of blocks.
  if (d.width < downscale || d.height < downscale) {
    d.error = "smaller than one block of the downscale";
    return d;
  }
  d.frame = flashcheck::reduceFrame(rgb.data(), d.width, d.height, downscale);
  return d;
}

// Integer seconds as ranges: "31-46 90-116".
std::string ranges(const std::vector<long>& seconds) {
  std::string out;
  for (size_t i = 0; i < seconds.size();) {
    // j runs to the end of the consecutive seconds that start at i: 31, 32, 33, 90 gives "31-33
    // 90". The input has to be ascending and without repeats.
    size_t j = i;
    while (j + 1 < seconds.size() && seconds[j + 1] == seconds[j] + 1) ++j;
    if (!out.empty()) out += ' ';
    out += std::to_string(seconds[i]);
    if (j > i) out += '-' + std::to_string(seconds[j]);
    i = j + 1;
  }
  return out;
}

struct Marked {
  long frames = 0;
  std::vector<long> seconds;
};

// Frames set in except are left out; null leaves out none. Both flag vectors need an entry for
// each frame of the report.
Marked marked(const Report& r, const std::vector<bool>& flags, const std::vector<bool>* except) {
  Marked m;
  for (long n = 0; n < r.frames; ++n) {
    if (!flags[size_t(n)] || (except && (*except)[size_t(n)])) continue;
    ++m.frames;
    // The small addition keeps a time that rounding left just under a whole second from being put
    // in the second before.
    long second = long(std::floor(r.timeOf(n) + 1e-9));
    // Times rise with n, so comparing with the last entry is enough to keep the seconds sorted and
    // unique, as ranges needs them.
    if (m.seconds.empty() || m.seconds.back() != second) m.seconds.push_back(second);
  }
  return m;
}

// Index of the first frame with the highest count, since max_element returns the earliest of
// equals; -1 when there are no frames, which printReport tests before indexing.
long worst(const std::vector<int>& window) {
  return window.empty() ? -1 : long(std::max_element(window.begin(), window.end()) - window.begin());
}

void printReport(const Report& r, bool listTransitions) {
  const long w = worst(r.window), rw = worst(r.redWindow);
  // The window ending at frame w holds the frames from w - fps + 1 (or the first) to w.
  const double from = w < 0 ? 0.0 : r.timeOf(std::max(0L, w - long(std::lround(r.framesPerSecond)) + 1));
  // The tests parse this line and the ones below with sscanf from the start of the line, so a
  // change of wording has to be made there too. The limit shown is literal text, not read from
  // Limits.
  std::printf("worst window: %d at %.3f s (transitions in the second %.3f-%.3f s; limit 6)\n",
              w < 0 ? 0 : r.window[size_t(w)], w < 0 ? 0.0 : r.timeOf(w), from,
              w < 0 ? 0.0 : r.timeOf(w));
  Marked failing = marked(r, r.failing, nullptr);
  std::printf("failing frames: %ld in %zu s (%s)\n", failing.frames, failing.seconds.size(),
              ranges(failing.seconds).c_str());
  Marked extendedAll = marked(r, r.extended, nullptr);
  // Leaves out frames that already fail for flashes, so this count shows what the extended rule
  // adds. The verdict uses extendedAll, so a run can be failed for both reasons.
  Marked extended = marked(r, r.extended, &r.failing);
  std::printf("extended frames: %ld beyond the failing ones, %ld in all, in %zu s (%s)\n",
              extended.frames, extendedAll.frames, extendedAll.seconds.size(),
              ranges(extendedAll.seconds).c_str());
  Marked red = marked(r, r.redFailing, nullptr);
  std::printf("red: %zu transitions, worst window %d at %.3f s; failing frames: %ld in %zu s (%s)\n",
              r.red.size(), rw < 0 ? 0 : r.redWindow[size_t(rw)], rw < 0 ? 0.0 : r.timeOf(rw),
              red.frames, red.seconds.size(), ranges(red.seconds).c_str());
  std::printf("transitions: %zu\n", r.general.size());
  std::string why;
  if (failing.frames) why += "flashes";
  if (red.frames) why += std::string(why.empty() ? "" : ", ") + "red flashes";
  if (extendedAll.frames) why += std::string(why.empty() ? "" : ", ") + "extended flashing";
  std::printf("verdict: %s\n", why.empty() ? "pass" : ("FAIL: " + why).c_str());

  // Per second of song time: the transitions made in it and the worst window ending in it.
  std::map<long, std::pair<int, int>> perSecond;
  // Visiting every frame gives each second that holds frames an entry, so quiet seconds are listed
  // with zeros. A window belongs to the second of its last frame: at 60 fps from 0 s, the window
  // ending at frame 60 counts for second 1.
  for (long n = 0; n < r.frames; ++n) {
    auto& entry = perSecond[long(std::floor(r.timeOf(n) + 1e-9))];
    entry.second = std::max(entry.second, r.window[size_t(n)]);
  }
  for (const auto& t : r.general) perSecond[long(std::floor(r.timeOf(t.frame) + 1e-9))].first += 1;
  std::printf("per second (second: transitions made in it, worst window ending in it):\n");
  for (const auto& [second, counts] : perSecond)
    std::printf("  %ld: %d %d\n", second, counts.first, counts.second);
  if (listTransitions) {
    std::printf("transitions (time, direction):\n");
    for (const auto& t : r.general)
      std::printf("  %.3f %s\n", r.timeOf(t.frame), t.direction > 0 ? "up" : "down");
    for (const auto& t : r.red)
      std::printf("  %.3f red %s\n", r.timeOf(t.frame), t.direction > 0 ? "up" : "down");
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "flashcheck: counts the general and the saturated red flashes of a folder of frames\n"
      "(frameNNNNNN.png, as vorn --capture DIR/ writes them) by the broadcast rule: more than 6\n"
      "transitions of at least 0.1 relative luminance (darker state below 0.8) over 25 % of the\n"
      "picture in any second fail, and so does flashing of 4 or more transitions a second over\n"
      "4 of 5 seconds (extended). Exit status: 0 pass, 1 fail, 2 unreadable input.",
      "flashcheck"};
  std::string dir;
  double fps = 60, start = 0;
  int step = 1, downscale = 1;
  // hardware_concurrency may return 0 when the number is unknown; the result is held between 1 and
  // 8.
  int threads = int(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
  bool listTransitions = false;
  flashcheck::Limits limits;
  app.add_option("DIR", dir, "the folder of frames")->required();
  app.add_option("--fps", fps, "the frames' rate (default 60)")->check(CLI::PositiveNumber);
  // A step of at least 1 also keeps the loop that picks the paths moving forward.
  app.add_option("--step", step, "analyse every Nth frame (2: 30 fps of a 60 fps capture)")
      ->check(CLI::Range(1, 1000));
  app.add_option("--downscale", downscale, "average N x N pixels into one before analysing")
      ->check(CLI::Range(1, 64));
  app.add_option("--start", start, "song time of frame 0, in seconds (default 0)");
  app.add_option("--threads", threads, "decoding threads")->check(CLI::Range(1, 64));
  app.add_option("--gather", limits.gatherSeconds,
                 "seconds within which pixels' transitions count together (default 1/30; 0: "
                 "all since the picture's last transition)")
      ->check(CLI::Range(0.0, 10.0));
  app.add_flag("--transitions", listTransitions, "list every transition");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // exit prints the help or the error and returns 0 for --help. Other codes become 2, because 1
    // means that the frames fail.
    int status = app.exit(e);
    return status == 0 ? 0 : 2;
  }

  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    std::fprintf(stderr, "flashcheck: %s is not a folder\n", dir.c_str());
    return 2;
  }
  // regex_match needs the whole name to fit, so "frame000001.png.bak" is ignored.
  const std::regex name("frame([0-9]+)\\.png");
  std::vector<std::pair<long, std::string>> files;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::smatch m;
    std::string base = entry.path().filename().string();
    if (std::regex_match(base, m, name)) files.emplace_back(std::stol(m[1]), entry.path().string());
  }
  if (ec) {
    std::fprintf(stderr, "flashcheck: cannot read %s: %s\n", dir.c_str(), ec.message().c_str());
    return 2;
  }
  // Sorts by the parsed number first, so frame10 follows frame9 even without leading zeros.
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "flashcheck: no frameNNNNNN.png in %s\n", dir.c_str());
    return 2;
  }
  // Checked before the step thins the list. Frame times are worked out from position alone, so a
  // gap would shift everything after it.
  for (size_t i = 1; i < files.size(); ++i) {
    if (files[i].first != files[i - 1].first + 1) {
      std::fprintf(stderr, "flashcheck: frame %ld is missing from %s (after %s)\n",
                   files[i - 1].first + 1, dir.c_str(), files[i - 1].second.c_str());
      return 2;
    }
  }
  const long first = files.front().first;
  std::vector<std::string> paths;
  for (size_t i = 0; i < files.size(); i += size_t(step)) paths.push_back(files[i].second);

  const double analysedFps = fps / step;
  // Analysed frame 0 may carry a number above 0: with --start 100, a folder that begins at frame
  // 120 of 60 fps starts at 102 s.
  flashcheck::Analysis analysis(analysedFps, start + first / fps, limits);
  const bool progress = isatty(fileno(stderr));
  // Bounds the decoded frames held in memory at once: 8 threads give batches of 64.
  const size_t batch = size_t(threads) * 8;
  int width = 0, height = 0;
  for (size_t from = 0; from < paths.size(); from += batch) {
    const size_t to = std::min(paths.size(), from + batch);
    std::vector<Decoded> decoded(to - from);
    // Each fetch hands an index to a single worker, which writes only that slot of decoded, so no
    // lock is needed.
    std::atomic<size_t> next{from};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        for (size_t i; (i = next++) < to;) decoded[i - from] = decode(paths[i], downscale);
      });
    }
    // Everything the workers capture by reference lives in this pass of the loop, and the slots
    // are read only after all have finished.
    for (auto& w : workers) w.join();
    // Feeding stays on this thread and in frame order, because the detectors measure each frame
    // against the state left by earlier ones.
    for (size_t i = from; i < to; ++i) {
      Decoded& d = decoded[i - from];
      if (!d.error.empty()) {
        std::fprintf(stderr, "flashcheck: cannot read %s: %s\n", paths[i].c_str(), d.error.c_str());
        return 2;
      }
      // i counts over the whole run, not the batch, so only the very first picture sets the size.
      // Later ones must match it, as swings are tracked pixel by pixel.
      if (i == 0) {
        width = d.width, height = d.height;
      } else if (d.width != width || d.height != height) {
        std::fprintf(stderr, "flashcheck: %s is %dx%d where the first frame is %dx%d\n",
                     paths[i].c_str(), d.width, d.height, width, height);
        return 2;
      }
      analysis.feed(d.frame);
    }
    if (progress)
      std::fprintf(stderr, "\rflashcheck: %zu of %zu frames", to, paths.size());
  }
  if (progress) std::fprintf(stderr, "\n");
  Report report = analysis.finish();
  std::printf("frames: %ld of %dx%d analysed at %g fps (step %d of %g fps, downscale %d), "
              "%.3f-%.3f s\n",
              report.frames, width, height, analysedFps, step, fps, downscale, report.timeOf(0),
              report.timeOf(report.frames - 1));
  printReport(report, listTransitions);
  return report.passes() ? 0 : 1;
}
