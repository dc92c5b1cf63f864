// The song clock over the audio layer: clock and seek arithmetic, the pause mode, the start
// position, fatal start-up failures, and the whole song through SDL's disk audio driver.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "music/songclock.h"
#include "platform/audio.h"
#include "shell/shell.h"
#include "support/glcontext.h"
#include "support/testsong.h"

namespace {
std::string songFile(const std::string& name, const std::vector<unsigned char>& bytes) {
  return vornTestWriteFile(vornTestOutputPath(name), bytes);
}
// The static writes the song once per process, at the first call; later callers share the path.
std::string goodSong() {
  static std::string path = songFile("clock_song.ogg", vornTestSong());
  return path;
}
}  // namespace

TEST(SongClock, ClockAndSeekArithmetic) {
  // One pattern is 16 beats, so the reading is ms x BPM / 960000: 60000 x 130 / 960000 = 8.125.
  struct Case {
    int32_t ms;
    float t;
  } clock[] = {{0, 0.0f}, {60000, 8.125f}, {7384, 0.99991668f}, {480000, 65.0f}};
  for (const Case& c : clock) EXPECT_FLOAT_EQ(vornSongTimeOfMs(c.ms, 130.0f), c.t) << c.ms;
  EXPECT_EQ(vornSongTimeOfMs(60000, 130.0f), 8.125f);
  // The inverse truncates toward zero: one pattern is 7384.6 ms and gives 7384, and minus one
  // gives -7384, not -7385. Negative results are passed on here; clamping happens in the seek.
  struct Seek {
    float t;
    int32_t ms;
  } seek[] = {{1.0f, 7384}, {0.0f, 0}, {8.125f, 60000}, {-1.0f, -7384}, {2.5f, 18461}};
  for (const Seek& s : seek) EXPECT_EQ(vornSeekMsOfSongTime(s.t, 130.0f), s.ms) << s.t;
  // Seeking to a clock reading lands within one millisecond before it, never after.
  for (int32_t ms = 0; ms < 600000; ms += 7) {
    // The float reading can fall a hair below the exact time, and truncation then costs a whole
    // millisecond.
    int32_t back = vornSeekMsOfSongTime(vornSongTimeOfMs(ms, 130.0f), 130.0f);
    ASSERT_LE(back, ms);
    ASSERT_GE(back, ms - 1);
  }
}

TEST(SongClock, PauseSleepFormula) {
  // trunc, not round: c = 2 gives 100.998.
  struct Case {
    uint32_t c, ms;
  } cases[] = {{0, 101}, {1, 101}, {2, 100}, {12345, 113}, {78539, 171}, {157080, 1},
               {150000, 1}, {4000000000u, 6}};
  for (const Case& k : cases) EXPECT_EQ(vornPauseSleepMs(k.c), k.ms) << k.c;
  // The lower bound matters as much as the upper one: a result of 0 would make a pause loop spin
  // without waiting.
  for (uint32_t c = 0; c < 400000; c += 3) {
    uint32_t ms = vornPauseSleepMs(c);
    ASSERT_GE(ms, 1u);
    ASSERT_LE(ms, 201u);
  }
}

TEST(SongClock, StartPositionsRoundToTheNearestSample) {
  // With patterns 0 the value is in seconds: 12.5 x 44100 = 551250. Otherwise it counts patterns:
  // one at 130 BPM is 325661.54 samples and rounds up to 325662, where truncation would give
  // 325661. Half a sample (1 / 88200 s) rounds up to 1.
  struct Case {
    double value;
    int patterns;
    int64_t frame;
  } cases[] = {{12.5, 0, 551250}, {2.0, 1, 651323}, {0.0, 0, 0}, {1.0 / 88200.0, 0, 1},
               {0.4 / 44100.0, 0, 0}, {1.0, 1, 325662}};
  // Neither call below takes a tempo, so the pattern cases depend on this global being set first.
  songTempo = 130.0f;
  for (const Case& k : cases) {
    vornSetStartPosition(k.value, k.patterns);
    EXPECT_EQ(vornStartFrame(), k.frame) << k.value << (k.patterns ? "p" : "s");
  }
  // The start position outlives the test; zero lets later songs begin at their first sample.
  vornSetStartPosition(0.0, 0);
}

TEST(SongClock, OfflineClockSeekPauseAndSpectrum) {
  // The position has to be set before the music starts, which is when it is applied. Clearing it
  // afterwards does not move the running song: the frame stays at 1.5 x 44100 = 66150.
  vornSetStartPosition(1.5, 0);
  vornMusicSetOffline(1);
  vornMusicStart(goodSong().c_str(), 130.0f, 0);
  vornSetStartPosition(0.0, 0);
  ASSERT_NE(spectrum, nullptr);
  EXPECT_EQ(vornSongFrame(), 66150) << "--start 1.5";
  EXPECT_EQ(vornSongFrameCount(), 3 * 44100);

  vornSongSetFrame(audioFrameOfMs(1500));
  EXPECT_EQ(vornSongTime(), vornSongTimeOfMs(1500, 130.0f));
  vornSongSeek(0.25f);  // 0.25 x 16 / 130 x 60000 = 1846.15
  EXPECT_EQ(vornSongFrame(), audioFrameOfMs(1846));
  vornSongSeek(-1.0f);
  EXPECT_EQ(vornSongFrame(), 0) << "before the start: clamped";

  // The spectrum follows the position: a kick sits on every beat (461.5 ms apart).
  vornSongSetFrame(audioFrameOfMs(470));
  // The spectrum changes only on an update, so each move of the song needs one before the bins are
  // read. 470 ms is about 8 ms after a beat, 900 ms about 23 ms before the next.
  vornSpectrumUpdate();
  float kick = spectrum[1];
  vornSongSetFrame(audioFrameOfMs(900));
  vornSpectrumUpdate();
  EXPECT_GT(kick, 4 * spectrum[1]) << "bass right after a beat, quiet before the next";
  vornSongSetFrame(audioFrameOfMs(470));
  vornSpectrumUpdate();
  // Exact equality: coming back to a position gives the same bins, whatever was analysed in
  // between.
  EXPECT_EQ(spectrum[1], kick);

  // Pause: the clock returns the frozen time and puts the stream back to it on every read.
  vornSongSetFrame(audioFrameOfMs(2000));
  // A non-zero pauseTime is what switches the clock to its frozen mode. The expected frame goes
  // through the same time-to-milliseconds truncation as the clock's own seek, so the two can be
  // compared exactly.
  pauseTime = vornSongTime();
  const int64_t frozenFrame = audioFrameOfMs(vornSeekMsOfSongTime(pauseTime, 130.0f));
  for (int i = 0; i < 3; ++i) {
    vornSongSetFrame(audioFrameOfMs(500 + 300 * i));
    // The order counts: reading the time is what moves the stream back, so the frame is checked
    // after it.
    EXPECT_EQ(vornSongTime(), pauseTime);
    EXPECT_EQ(vornSongFrame(), frozenFrame);
  }
  // Each seek starts from the unchanged pauseTime rather than from the last position, so
  // truncation cannot add up.
  for (int i = 0; i < 100; ++i) vornSongSeek(pauseTime);
  EXPECT_EQ(vornSongFrame(), frozenFrame) << "re-seeks do not creep";
  pauseTime = 0.0f;
  // A millisecond is 0.000135 patterns at 130 BPM, so the tolerance allows less than one of drift.
  EXPECT_NEAR(vornSongTime(), vornSongTimeOfMs(2000, 130.0f), 1e-4f) << "resumes where frozen";
  vornMusicStop();
  vornMusicSetOffline(0);
}

// The null second argument marks the end of the song and adds one quit request; a call with data
// leaves the counter alone. Both return 1. The counter is global, hence the resets around the
// checks.
TEST(SongClock, EndCallbackCountsOnlyANullBuffer) {
  quitRequests = 0;
  char data[4] = {};
  EXPECT_EQ(vornStreamCallback(nullptr, data, 4, nullptr), 1);
  EXPECT_EQ(quitRequests.load(), 0);
  EXPECT_EQ(vornStreamCallback(nullptr, nullptr, 0, nullptr), 1);
  EXPECT_EQ(quitRequests.load(), 1);
  quitRequests = 0;
}

TEST(SongClock, ErrorTexts) {
  EXPECT_STREQ(vornFmodErrorText(0), "No errors");
  EXPECT_STREQ(vornFmodErrorText(3), "Error initializing output device.");
  EXPECT_STREQ(vornFmodErrorText(12), "Not enough memory ");
  EXPECT_STREQ(vornFmodErrorText(18), "Required Mediaplayer codec is not installed");
  // 18 is the last code with its own text; 19 and the largest 32-bit value share the fallback.
  EXPECT_STREQ(vornFmodErrorText(19), "Unknown error");
  EXPECT_STREQ(vornFmodErrorText(0xffffffffu), "Unknown error");
  // The layer's codes name the texts that fit them.
  EXPECT_STREQ(vornFmodErrorText(audioErrInitOutput), "Error initializing output device.");
  EXPECT_STREQ(vornFmodErrorText(audioErrFileFormat), "Unknown file format");
  EXPECT_STREQ(vornFmodErrorText(audioErrFileLoad), "Error loading file");
}

TEST(SongClockDeathTest, OutputThatCannotOpenIsFatal) {
  // The threadsafe style runs the test binary afresh for the child instead of only forking, which
  // matters in a process where audio threads may exist. The child repeats the statements above
  // EXPECT_EXIT, and the driver setting made inside it does not reach the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string path = goodSong();
  EXPECT_EXIT(
      {
        setenv("SDL_AUDIODRIVER", "nonexistent", 1);
        vornMusicStart(path.c_str(), 130.0f, 0);
      },
      testing::ExitedWithCode(1), "Error initializing output device\\.");
}

TEST(SongClockDeathTest, UndecodableSongIsFatalNamingTheFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<unsigned char> song = vornTestSong();
  // The cases fail at different stages. Empty and plain-text files are not recognised as a format,
  // the song without its last 3000 bytes is recognised but cannot be loaded completely, and the
  // absent file fails on opening. The patterns start with .* because the directory in front of the
  // name varies.
  struct Case {
    std::string path;
    const char* message;
  } cases[] = {
      {songFile("bad_empty.ogg", {}), "Unknown file format: .*bad_empty\\.ogg"},
      {songFile("bad_text.ogg", {'h', 'e', 'l', 'l', 'o'}),
       "Unknown file format: .*bad_text\\.ogg"},
      {songFile("bad_truncated.ogg", std::vector<unsigned char>(song.begin(), song.end() - 3000)),
       "Error loading file: .*bad_truncated\\.ogg"},
      {vornTestOutputPath("no_such_song.ogg"), "error opening file: .*no_such_song\\.ogg"},
  };
  for (const Case& k : cases) {
    EXPECT_EXIT(
        {
          vornMusicSetOffline(1);
          vornMusicStart(k.path.c_str(), 130.0f, 0);
        },
        testing::ExitedWithCode(1), k.message);
  }
}

// The real device callback, run by SDL's disk driver as fast as it can write: the file must hold
// the decoded song, frame for frame, and the end must be reported once.
TEST(SongClock, WholeSongThroughTheDiskDriver) {
  std::string out = vornTestOutputPath("clock_disk.raw");
  // Without this, output left by an earlier run could be compared in place of a new recording.
  std::remove(out.c_str());
  // The driver settings must be in the environment before vornMusicStart opens the device.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  quitRequests = 0;
  vornMusicStart(goodSong().c_str(), 130.0f, 0);
  // Copied while the song is loaded, since the comparison runs after vornMusicStop. Each frame
  // holds two samples, left and right.
  std::vector<int16_t> pcm(vornSongPcm(), vornSongPcm() + 2 * vornSongFrameCount());
  auto start = std::chrono::steady_clock::now();
  // The time limit turns a missing end report into a failed assertion instead of a hang.
  while (quitRequests.load() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(quitRequests.load(), 1) << "the song ended";
  EXPECT_EQ(vornSongFrame(), vornSongFrameCount()) << "the clock stops at the end";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // many more callbacks
  EXPECT_EQ(quitRequests.load(), 1) << "and only once";
  vornMusicStop();
  quitRequests = 0;
  // Tests that follow in this process get a silent driver rather than the disk writer.
  setenv("SDL_AUDIODRIVER", "dummy", 1);

  std::ifstream file(out, std::ios::binary);
  // The extra parentheses stop the line from being parsed as a function declaration.
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The device runs (writing silence) from the moment it opens; the song starts on a buffer.
  size_t songStart = 0, firstSound = 0;
  while (firstSound < pcm.size() && pcm[firstSound] == 0) ++firstSound;
  // The song may open with zeros of its own, which look the same as the device's silence. Lining
  // up the first non-zero sample on both sides and subtracting firstSound gives the true start.
  const int16_t* written = reinterpret_cast<const int16_t*>(bytes.data());
  const size_t writtenSamples = bytes.size() / sizeof(int16_t);
  while (songStart + firstSound < writtenSamples && written[songStart + firstSound] == 0) ++songStart;
  EXPECT_EQ(songStart % (2 * audioBufferFrames), 0u) << songStart;
  // Guards the memcmp below from reading past the end of the recording.
  ASSERT_GE(writtenSamples, songStart + pcm.size());
  EXPECT_EQ(std::memcmp(written + songStart, pcm.data(), pcm.size() * sizeof(int16_t)), 0);
  for (size_t i = songStart + pcm.size(); i < writtenSamples; ++i)
    ASSERT_EQ(written[i], 0) << "silence after the end, at sample " << i;
}
