// Captures split across processes and machines. Section index:
//   1. digests        (SHA-256 through nettle: the data files, a segment's frames)
//   2. manifests      (what a segment holds and how it was made, as key=value lines)
//   3. shard          (--capture SEGMENT --shard I/N: one frame in N into a segment)
//   4. join           (--join OUT SEGMENT...: check the segments, encode once with the song)
//
// A segment is a folder: the frames of its shard, each a file named by its place in the whole
// capture (frame000000.zst is the capture's first frame), and a file "manifest" written last,
// so that a segment without one is unfinished. Nothing in it depends on the time or the machine
// it was made on: rendering the same shard twice gives the same bytes.
//
// Shard I of N holds every N-th frame of the capture from its I-th: every shard samples the
// whole range, so shards cost about the same although the late song costs several times more
// a frame than the early song (contiguous ranges left the last shard deciding the wall time).
//
// A frame is stored as its RGB rows, top row first, compressed by zstd at level 1 as one zstd
// frame that records its size: measured (bench/segment_formats.cpp) at about 3 ms a 640x360
// frame to store and read back at 61 % of the raw size, against 17 ms for PNG through libpng at
// level 1, 56 through stb_image_write and 70 for FFV1 in Matroska through ffmpeg.
// Format 1 segments (PNG frames, contiguous ranges) are refused with a message that says so.
#include <dirent.h>
#include <errno.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/gl.h"
#include "capture/capture.h"
#include "capture/files.h"
#include "capture/offline.h"
#include "capture/session.h"
#include "shell/errors.h"
#include "shell/options.h"
#include "shell/progress.h"
#include "shell/shell.h"

namespace {

// ============================================================================================
// 1. digests
// ============================================================================================

std::string hexOf(const uint8_t* bytes, size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

std::string finishDigest(sha256_ctx* context) {
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(context, sizeof digest, digest);
  return hexOf(digest, sizeof digest);
}

// A file goes into a digest as its name, its length and its bytes, so that moving bytes from
// one file to the next changes the digest.
void digestHeader(sha256_ctx* context, const std::string& name, long long size) {
  char header[64];
  int length = std::snprintf(header, sizeof header, "%lld:", size);
  sha256_update(context, name.size() + 1, reinterpret_cast<const uint8_t*>(name.c_str()));
  sha256_update(context, static_cast<size_t>(length), reinterpret_cast<const uint8_t*>(header));
}

// The same for bytes about to be written as the file `name`.
void digestBytes(sha256_ctx* context, const std::string& name, const uint8_t* bytes,
                 size_t size) {
  digestHeader(context, name, static_cast<long long>(size));
  sha256_update(context, size, bytes);
}

// Adds a file to a digest; false if it cannot be read.
bool digestFile(sha256_ctx* context, const std::string& path, const std::string& name) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  struct stat s;
  if (fstat(fileno(file), &s) != 0 || !S_ISREG(s.st_mode)) {
    std::fclose(file);
    return false;
  }
  digestHeader(context, name, static_cast<long long>(s.st_size));
  static uint8_t block[1 << 16];
  size_t n;
  long long read = 0;
  while ((n = std::fread(block, 1, sizeof block, file)) > 0) {
    sha256_update(context, n, block);
    read += static_cast<long long>(n);
  }
  bool ok = !std::ferror(file) && read == static_cast<long long>(s.st_size);
  std::fclose(file);
  return ok;
}

bool endsWith(const std::string& text, const char* end) {
  size_t n = std::strlen(end);
  return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// The data files a render reads (the pictures and the song: every .jpg and .ogg of the data
// folder), in name order. Two machines with the same digest render the same frames.
std::string dataDigest() {
  const std::string folder = vornDataDir();
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (endsWith(name, ".jpg") || endsWith(name, ".ogg")) names.push_back(name);
    }
    closedir(dir);
  }
  if (names.empty()) vornFatalf("no data files in %s", folder.c_str());
  std::sort(names.begin(), names.end());
  sha256_ctx context;
  sha256_init(&context);
  for (const std::string& name : names)
    if (!digestFile(&context, folder + "/" + name, name))
      vornFatalf("cannot read %s/%s: %s", folder.c_str(), name.c_str(), std::strerror(errno));
  return finishDigest(&context);
}

std::string frameName(int64_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame%06lld.zst", static_cast<long long>(index));
  return name;
}

// Writes bytes to a new file; false (errno set) on failure.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  int error = errno;
  if (std::fclose(file) != 0) ok = false;
  else if (!ok) errno = error;
  return ok;
}

// Compresses a frame as it is stored in a segment (one zstd frame at level 1, its size
// recorded in it) into *stored.
void compressFrame(const std::vector<uint8_t>& rgb, std::vector<uint8_t>* stored) {
  static ZSTD_CCtx* context = ZSTD_createCCtx();
  stored->resize(ZSTD_compressBound(rgb.size()));
  const size_t size =
      ZSTD_compressCCtx(context, stored->data(), stored->size(), rgb.data(), rgb.size(), 1);
  if (!context || ZSTD_isError(size))
    vornFatalf("cannot compress a frame: %s",
               context ? ZSTD_getErrorName(size) : "out of memory");
  stored->resize(size);
}

// Reads a stored frame of `bytes` bytes of RGB into *rgb; false with the reason in *why. With
// a digest, the file (named `name` in it) goes into the digest as digestFile puts it there.
bool readStoredFrame(const std::string& path, size_t bytes, std::vector<uint8_t>* rgb,
                     std::string* why, sha256_ctx* digest = nullptr, const std::string& name = "") {
  static ZSTD_DCtx* context = ZSTD_createDCtx();
  static std::vector<uint8_t> stored;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *why = std::strerror(errno);
    return false;
  }
  struct stat s;
  bool ok = fstat(fileno(file), &s) == 0;
  if (ok) {
    stored.resize(static_cast<size_t>(s.st_size));
    ok = std::fread(stored.data(), 1, stored.size(), file) == stored.size();
  }
  if (!ok) *why = std::strerror(errno ? errno : EIO);
  std::fclose(file);
  if (!ok) return false;
  if (digest) {
    digestHeader(digest, name, static_cast<long long>(stored.size()));
    sha256_update(digest, stored.size(), stored.data());
  }
  const unsigned long long size = ZSTD_getFrameContentSize(stored.data(), stored.size());
  if (size != bytes) {
    *why = size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN
               ? "not a stored frame"
               : "a frame of another size";
    return false;
  }
  rgb->resize(bytes);
  const size_t made =
      ZSTD_decompressDCtx(context, rgb->data(), bytes, stored.data(), stored.size());
  if (ZSTD_isError(made) || made != bytes) {
    *why = ZSTD_isError(made) ? ZSTD_getErrorName(made) : "a frame cut short";
    return false;
  }
  return true;
}

// ============================================================================================
// 2. manifests
// ============================================================================================

struct Manifest {
  std::string version, renderer, data, framesDigest;
  int width = 0, height = 0, fps = 0;
  std::string aspect;  // "4:3", "16:10", "16:9" or "square" (offlineAspectName)
  int64_t startSample = 0, durationSamples = -1;
  bool loop = false;
  bool gentle = false;  // rendered with fewer flashes (--gentle)
  int64_t captureFirst = 0, captureCount = 0;  // the whole capture's grid frames
  int shardIndex = 0, shardCount = 0;
  int64_t first = 0, count = 0;  // this shard's grid frames: count from first, every step-th
  int64_t step = 1;
};

// The manifest's first line: the segment format. 2: frames stored with zstd, shards
// interleaved. 1 (PNG frames, contiguous ranges) is refused with a message that says so.
const int segmentFormat = 2;

// The request's aspect from a manifest's name: "square" is 0, square pixels.
float aspectOfName(const std::string& name) {
  float aspect = 0.0f;
  if (name != "square") vornParseAspect(name.c_str(), &aspect);
  return aspect;
}

std::string manifestText(const Manifest& m) {
  char text[4096];
  std::snprintf(text, sizeof text,
                "vorn-segment %d\n"
                "version=%s\n"
                "renderer=%s\n"
                "data=sha256:%s\n"
                "size=%dx%d\n"
                "aspect=%s\n"
                "fps=%d\n"
                "start=%lld\n"
                "duration=%lld\n"
                "loop=%d\n"
                "gentle=%d\n"
                "capture=%lld+%lld\n"
                "shard=%d/%d\n"
                "frames=%lld+%lld\n"
                "frame-step=%lld\n"
                "frame-format=rgb24-zstd\n"
                "frames-digest=sha256:%s\n",
                segmentFormat, m.version.c_str(), m.renderer.c_str(), m.data.c_str(), m.width,
                m.height, m.aspect.c_str(), m.fps, static_cast<long long>(m.startSample),
                static_cast<long long>(m.durationSamples), m.loop ? 1 : 0, m.gentle ? 1 : 0,
                static_cast<long long>(m.captureFirst), static_cast<long long>(m.captureCount),
                m.shardIndex, m.shardCount, static_cast<long long>(m.first),
                static_cast<long long>(m.count), static_cast<long long>(m.step),
                m.framesDigest.c_str());
  return text;
}

// Reads SEGMENT/manifest; on failure returns false with the reason in *why.
bool readManifest(const std::string& segment, Manifest* m, std::string* why) {
  struct stat s;
  if (stat(segment.c_str(), &s) != 0) {
    *why = std::string("cannot open it: ") + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(s.st_mode)) {
    *why = "it is not a segment folder";
    return false;
  }
  FILE* file = std::fopen((segment + "/manifest").c_str(), "r");
  if (!file) {
    *why = "it has no manifest (not a segment, or its shard did not finish)";
    return false;
  }
  std::map<std::string, std::string> values;
  char line[4096];
  bool first = true, ok = true;
  int format = 0;
  while (std::fgets(line, sizeof line, file)) {
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (first) {
      char end;
      ok = std::sscanf(text.c_str(), "vorn-segment %d%c", &format, &end) == 1;
      first = false;
      continue;
    }
    size_t equals = text.find('=');
    if (equals == std::string::npos || values.count(text.substr(0, equals))) ok = false;
    else values[text.substr(0, equals)] = text.substr(equals + 1);
  }
  std::fclose(file);
  if (ok && format != segmentFormat) {
    char text[256];
    if (format == 1)
      std::snprintf(text, sizeof text,
                    "it is a segment of format 1 (PNG frames, made by an older vorn), which this "
                    "vorn cannot join: render its shard again with vorn %s", VORN_VERSION);
    else
      std::snprintf(text, sizeof text,
                    "it is a segment of format %d, which this vorn (format %d) cannot join",
                    format, segmentFormat);
    *why = text;
    return false;
  }
  const char* keys[] = {"version", "renderer", "data", "size", "aspect", "fps", "start",
                        "duration", "loop", "capture", "shard", "frames", "frame-step",
                        "frame-format", "frames-digest"};
  for (const char* key : keys) ok = ok && values.count(key);
  if (ok) {
    m->version = values["version"];
    m->renderer = values["renderer"];
    m->aspect = values["aspect"];
    const std::string& data = values["data"];
    const std::string& frames = values["frames-digest"];
    ok = data.compare(0, 7, "sha256:") == 0 && frames.compare(0, 7, "sha256:") == 0;
    if (ok) {
      m->data = data.substr(7);
      m->framesDigest = frames.substr(7);
    }
    long long start, duration, captureFirst, captureCount, rangeFirst, rangeCount, step;
    int loop;
    char end;
    ok = ok && std::sscanf(values["size"].c_str(), "%dx%d%c", &m->width, &m->height, &end) == 2 &&
         std::sscanf(values["fps"].c_str(), "%d%c", &m->fps, &end) == 1 &&
         std::sscanf(values["start"].c_str(), "%lld%c", &start, &end) == 1 &&
         std::sscanf(values["duration"].c_str(), "%lld%c", &duration, &end) == 1 &&
         std::sscanf(values["loop"].c_str(), "%d%c", &loop, &end) == 1 &&
         std::sscanf(values["capture"].c_str(), "%lld+%lld%c", &captureFirst, &captureCount,
                     &end) == 2 &&
         std::sscanf(values["shard"].c_str(), "%d/%d%c", &m->shardIndex, &m->shardCount,
                     &end) == 2 &&
         std::sscanf(values["frames"].c_str(), "%lld+%lld%c", &rangeFirst, &rangeCount,
                     &end) == 2 &&
         std::sscanf(values["frame-step"].c_str(), "%lld%c", &step, &end) == 1;
    // Segments from before the version with fewer flashes were all of the normal piece.
    int gentle = 0;
    if (ok && values.count("gentle"))
      ok = std::sscanf(values["gentle"].c_str(), "%d%c", &gentle, &end) == 1 &&
           (gentle == 0 || gentle == 1);
    m->gentle = gentle != 0;
    if (ok) {
      m->startSample = start;
      m->durationSamples = duration;
      m->loop = loop != 0;
      m->captureFirst = captureFirst;
      m->captureCount = captureCount;
      m->first = rangeFirst;
      m->count = rangeCount;
      m->step = step;
      float aspect;
      ok = m->width >= 16 && m->height >= 16 && m->width <= 8192 && m->height <= 8192 &&
           m->fps >= 1 && m->fps <= 1000 && start >= 0 && duration >= -1 &&
           (loop == 0 || loop == 1) && captureFirst >= 0 && captureFirst <= 100000000 &&
           captureCount >= 0 && captureCount <= 100000000 &&
           m->shardCount >= 1 && m->shardIndex >= 0 && m->shardIndex < m->shardCount &&
           rangeFirst >= captureFirst && rangeCount >= 0 && step >= 1 &&
           step <= captureCount + 1 && rangeCount <= captureCount &&
           (rangeCount == 0 ||
            rangeFirst + (rangeCount - 1) * step < captureFirst + captureCount) &&
           (m->aspect == "square" || vornParseAspect(m->aspect.c_str(), &aspect)) &&
           m->data.size() == 64 &&
           m->framesDigest.size() == 64;
    }
  }
  if (!ok) {
    *why = "its manifest is damaged";
    return false;
  }
  if (values["frame-format"] != "rgb24-zstd") {
    *why = "its frames are stored as " + values["frame-format"] +
           ", which this vorn cannot read (rgb24-zstd)";
    return false;
  }
  return true;
}

// The file name of a segment's k-th frame (its place in the whole capture).
std::string segmentFrameName(const Manifest& m, int64_t k) {
  return frameName(m.first + k * m.step - m.captureFirst);
}

// The digest of a segment's frame files, in order; false (with the reason) if one is missing.
bool digestFrames(const std::string& segment, const Manifest& m, std::string* digest,
                  std::string* why) {
  sha256_ctx context;
  sha256_init(&context);
  for (int64_t i = 0; i < m.count; ++i) {
    std::string name = segmentFrameName(m, i);
    if (!digestFile(&context, segment + "/" + name, name)) {
      *why = name + " is missing or unreadable";
      return false;
    }
  }
  *digest = finishDigest(&context);
  return true;
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

// ============================================================================================
// 3. shard
// ============================================================================================

int offlineRunShard(const OfflineRequest& request) {
  const int fps = request.fps > 0 ? request.fps : 60;
  int64_t captureFirst = 0, captureCount = 0;
  offlineFrameRange(request, fps, &captureFirst, &captureCount);
  if (captureCount == 0) vornUsageError("--capture: the range holds no frame");
  const int n = request.shardCount, i = request.shardIndex;
  const int64_t first = captureFirst + i;
  const int64_t shardFrames = offlineShardFrameCount(captureCount, i, n);
  const std::string segment = withoutTrailingSlashes(request.out);
  struct stat s;
  if (stat(segment.c_str(), &s) == 0 && !S_ISDIR(s.st_mode))
    vornFatalf("%s exists and is not a folder: a segment is a folder", segment.c_str());
  offlineMakeDirectories(segment);
  // An old manifest would vouch for frames that are being replaced.
  const std::string manifestPath = segment + "/manifest";
  if (std::remove(manifestPath.c_str()) != 0 && errno != ENOENT)
    vornFatalf("cannot remove %s: %s", manifestPath.c_str(), std::strerror(errno));

  Manifest m;
  m.version = VORN_VERSION;
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  m.renderer = renderer ? renderer : "unknown";
  m.data = dataDigest();
  m.width = request.width;
  m.height = request.height;
  m.aspect = offlineAspectName(request.aspect, request.width, request.height);
  m.fps = fps;
  m.startSample = request.startSample;
  m.durationSamples = request.durationSamples;
  m.loop = request.loop;
  m.gentle = fewerFlashes != 0;
  m.captureFirst = captureFirst;
  m.captureCount = captureCount;
  m.shardIndex = i;
  m.shardCount = n;
  m.first = first;
  m.count = shardFrames;
  m.step = n;

  char what[64];
  std::snprintf(what, sizeof what, "shard %d/%d", i, n);
  VornProgress progress;
  vornProgressStart(&progress, what, m.count);
  sha256_ctx frames;
  sha256_init(&frames);
  std::vector<uint8_t> rgb, stored;
  for (int64_t done = 0; done < m.count; ++done) {
    if (offlineInterrupted()) {
      char text[PATH_MAX + 160];
      std::snprintf(text, sizeof text,
                    "%lld of %lld frames of shard %d/%d written to %s (no manifest: render the "
                    "shard again)",
                    static_cast<long long>(done), static_cast<long long>(m.count), i, n,
                    segment.c_str());
      offlineEndInterrupted(text);
    }
    const int64_t k = first + done * n;
    offlineRenderFrame(k, fps, &rgb);
    compressFrame(rgb, &stored);
    const std::string name = frameName(k - captureFirst);
    if (!writeFile(segment + "/" + name, stored))
      vornFatalf("cannot write %s/%s: %s", segment.c_str(), name.c_str(), std::strerror(errno));
    digestBytes(&frames, name, stored.data(), stored.size());
    vornProgressShow(&progress, done + 1);
  }
  m.framesDigest = finishDigest(&frames);

  // Written under another name and renamed: a manifest is there whole or not at all.
  const std::string text = manifestText(m), partial = manifestPath + ".partial";
  FILE* file = std::fopen(partial.c_str(), "w");
  bool ok = file && std::fputs(text.c_str(), file) >= 0;
  if (file && std::fclose(file) != 0) ok = false;
  if (!ok || std::rename(partial.c_str(), manifestPath.c_str()) != 0)
    vornFatalf("cannot write %s: %s", manifestPath.c_str(), std::strerror(errno));
  std::fprintf(stderr, "vorn: wrote shard %d/%d (%lld of %lld frames: one in %d from frame %d) to "
               "%s\n", i, n, static_cast<long long>(m.count),
               static_cast<long long>(captureCount), n, i, segment.c_str());
  return 0;
}

// ============================================================================================
// 4. join
// ============================================================================================

namespace {

struct Segment {
  std::string path;
  Manifest manifest;
  sha256_ctx read;  // the frames read so far (a join into a video checks them as it goes)
};

// The segments of a join in shard order: the capture's frame i is in shard i % N.
std::vector<Segment> joinedSegments;
int joinWidth = 0, joinHeight = 0;

// The capture's frame i, read from the segment that holds it: one frame at a time, so that a
// join holds no more than the frame in hand whatever the capture's length. A frame that cannot
// be read fails the join as the capture fails (no broken video, no temporary song left behind).
// Into a video, the segments' digests are checked as their frames are read (once, not first
// in a pass of their own): a segment that fails its digest fails the join at its last frame,
// before the video is finished, and the video is removed.
bool checkWhileReading = false;
int64_t joinCount = 0;  // the capture's frames

std::string damaged(const Segment& segment, const std::string& why) {
  return "segment " + segment.path + " is damaged: " + why;
}
const char* const framesMismatch = "its frames do not match its manifest";

// The damage a segment's digest finds, or "" if its frames match its manifest.
std::string damageOf(const Segment& segment) {
  std::string digest, why;
  if (!digestFrames(segment.path, segment.manifest, &digest, &why)) return damaged(segment, why);
  if (digest != segment.manifest.framesDigest) return damaged(segment, framesMismatch);
  return "";
}

OfflineSourceResult frameFromSegments(int64_t i, std::vector<uint8_t>* rgb, std::string* why) {
  Segment& segment = joinedSegments[static_cast<size_t>(i) % joinedSegments.size()];
  const std::string name = frameName(i);
  const std::string path = segment.path + "/" + name;
  std::string reason;
  if (!readStoredFrame(path, static_cast<size_t>(joinWidth) * joinHeight * 3, rgb, &reason,
                       checkWhileReading ? &segment.read : nullptr, name)) {
    // A damaged segment is named as such, as when its digest is checked first.
    *why = checkWhileReading ? damageOf(segment) : "";
    if (why->empty()) *why = "cannot read " + path + ": " + reason;
    return offlineSourceFailed;
  }
  if (checkWhileReading && i + 1 == joinCount) {
    for (Segment& each : joinedSegments)
      if (finishDigest(&each.read) != each.manifest.framesDigest) {
        *why = damaged(each, framesMismatch);
        return offlineSourceFailed;
      }
  }
  return offlineSourceFrame;
}

// Checks the segments for a join and puts them in capture order; any fault is fatal, naming the
// segment, before anything is written.
Manifest checkSegments(const std::vector<std::string>& paths, std::vector<Segment>* segments) {
  segments->clear();
  for (const std::string& given : paths) {
    Segment segment;
    segment.path = withoutTrailingSlashes(given);
    std::string why;
    if (!readManifest(segment.path, &segment.manifest, &why))
      vornFatalf("segment %s: %s", segment.path.c_str(), why.c_str());
    segments->push_back(segment);
  }
  const Manifest& a = segments->front().manifest;
  const std::string& aPath = segments->front().path;
  for (const Segment& segment : *segments) {
    const Manifest& b = segment.manifest;
    if (b.version != VORN_VERSION)
      vornFatalf("segment %s was made by vorn %s, this is vorn %s", segment.path.c_str(),
                 b.version.c_str(), VORN_VERSION);
    // Everything that decides a frame's pixels must agree.
    struct Field {
      const char* name;
      std::string mine, theirs;
    };
    auto text = [](int64_t value) { return std::to_string(value); };
    const Field fields[] = {
        {"renderer", b.renderer, a.renderer},
        {"data files", b.data, a.data},
        {"size", text(b.width) + "x" + text(b.height), text(a.width) + "x" + text(a.height)},
        {"aspect", b.aspect, a.aspect},
        {"fps", text(b.fps), text(a.fps)},
        {"start", text(b.startSample), text(a.startSample)},
        {"duration", text(b.durationSamples), text(a.durationSamples)},
        {"loop", text(b.loop), text(a.loop)},
        {"fewer flashes (--gentle)", text(b.gentle), text(a.gentle)},
        {"capture range", text(b.captureFirst) + "+" + text(b.captureCount),
         text(a.captureFirst) + "+" + text(a.captureCount)},
        {"shard count", text(b.shardCount), text(a.shardCount)},
    };
    for (const Field& field : fields)
      if (field.mine != field.theirs)
        vornFatalf("segment %s does not belong with %s: its %s is %s, not %s",
                   segment.path.c_str(), aPath.c_str(), field.name, field.mine.c_str(),
                   field.theirs.c_str());
  }
  // Every shard once.
  const int n = a.shardCount;
  std::vector<const Segment*> byShard(static_cast<size_t>(n), nullptr);
  for (const Segment& segment : *segments) {
    const Segment*& slot = byShard[static_cast<size_t>(segment.manifest.shardIndex)];
    if (slot)
      vornFatalf("segments %s and %s are both shard %d/%d", slot->path.c_str(),
                 segment.path.c_str(), segment.manifest.shardIndex, n);
    slot = &segment;
  }
  for (int i = 0; i < n; ++i)
    if (!byShard[static_cast<size_t>(i)])
      vornFatalf("shard %d/%d is missing: %zu of %d segments given", i, n, segments->size(), n);
  // Every frame once: shard i holds every n-th frame from the capture's i-th, as many as there
  // are, so that no frame is missing or given twice.
  std::vector<Segment> ordered;
  for (const Segment* segment : byShard) {
    const Manifest& m = segment->manifest;
    const int64_t first = a.captureFirst + m.shardIndex;
    const int64_t count = offlineShardFrameCount(a.captureCount, m.shardIndex, n);
    if (m.step != n)
      vornFatalf("segment %s (shard %d/%d) holds one frame in %lld, a shard of %d one in %d",
                 segment->path.c_str(), m.shardIndex, n, static_cast<long long>(m.step), n, n);
    if (m.count > 0 && m.first != first)
      vornFatalf("segment %s (shard %d/%d) starts at frame %lld, the shard at frame %lld",
                 segment->path.c_str(), m.shardIndex, n, static_cast<long long>(m.first),
                 static_cast<long long>(first));
    if (m.count != count)
      vornFatalf("segment %s (shard %d/%d) holds %lld frames, the shard %lld: %s",
                 segment->path.c_str(), m.shardIndex, n, static_cast<long long>(m.count),
                 static_cast<long long>(count),
                 m.count < count ? "frames are missing" : "frames beyond the capture");
    ordered.push_back(*segment);
  }
  *segments = ordered;
  return a;
}

OfflineRequest requestOf(const Manifest& m, const std::string& out) {
  OfflineRequest request;
  request.mode = offlineCapture;
  request.out = out;
  request.width = m.width;
  request.height = m.height;
  request.aspect = aspectOfName(m.aspect);
  request.fps = m.fps;
  request.startSample = m.startSample;
  request.durationSamples = m.durationSamples;
  request.loop = m.loop;
  return request;
}

// Encodes checked segments into OUT as a capture would (an interruption stops the encoding).
int encodeSegments(const OfflineRequest& request) {
  joinWidth = request.width;
  joinHeight = request.height;
  offlineCaptureSource = frameFromSegments;
  offlineCaptureSourceStops = false;
  int status = offlineRunCapture(request);
  offlineCaptureSource = nullptr;
  return status;
}

int joinChecked(const std::string& out, const std::vector<std::string>& paths) {
  const Manifest m = checkSegments(paths, &joinedSegments);
  OfflineRequest request = requestOf(m, out);
  offlineJoinSessionOpen(m.width, m.height, request.aspect, m.loop, m.startSample,
                         m.durationSamples);
  // The sound comes from this machine's song: it must be the one the frames were made from.
  const std::string data = dataDigest();
  if (data != m.data)
    vornFatalf("segment %s was rendered from other data files than %s (data digest %.12s..., "
               "here %.12s...)",
               joinedSegments.front().path.c_str(), vornDataDir(), m.data.c_str(), data.c_str());
  int64_t first = 0, count = 0;
  offlineFrameRange(request, m.fps, &first, &count);
  if (first != m.captureFirst || count != m.captureCount)
    vornFatalf("segment %s: its capture range %lld+%lld is not what its options give here "
               "(%lld+%lld)",
               joinedSegments.front().path.c_str(), static_cast<long long>(m.captureFirst),
               static_cast<long long>(m.captureCount), static_cast<long long>(first),
               static_cast<long long>(count));
  // A folder keeps whatever frames it was given, so its segments are checked whole before the
  // first is written; a video is checked as it is encoded, every frame present first.
  const bool toFolder = !out.empty() && out.back() == '/';
  for (Segment& segment : joinedSegments) {
    if (toFolder) {
      std::string damage = damageOf(segment);
      if (!damage.empty()) vornFatalf("%s", damage.c_str());
      continue;
    }
    for (int64_t k = 0; k < segment.manifest.count; ++k) {
      const std::string name = segmentFrameName(segment.manifest, k);
      struct stat s;
      if (stat((segment.path + "/" + name).c_str(), &s) != 0 || !S_ISREG(s.st_mode))
        vornFatalf("%s", damaged(segment, name + " is missing or unreadable").c_str());
    }
    sha256_init(&segment.read);
  }
  checkWhileReading = !toFolder;
  joinCount = count;
  return encodeSegments(request);
}

}  // namespace

int offlineRunJoin(const OfflineRequest& request) {
  return joinChecked(request.out, request.joinSegments);
}
