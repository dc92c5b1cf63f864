// The song keys through the event handler, on the offline clock: Page Up / Page Down to whole
// patterns, Home, Pause, key repeat.
#include <gtest/gtest.h>

#include "music/songclock.h"
#include "platform/audio.h"
#include "shell/keys.h"
#include "support/glcontext.h"
#include "support/testsong.h"

namespace {
// At 1300 BPM a pattern lasts 738 ms, so a 4 s song holds five of them.
constexpr float fastTempo = 1300.0f;

class SongKeys : public testing::Test {
 protected:
  void SetUp() override {
    TestSongDesc d;
    d.seconds = 4.0;
    static std::string path = vornTestWriteFile(vornTestOutputPath("keys_song.ogg"), vornTestSong(d));
    pauseTime = 0.0f;
    vornMusicSetOffline(1);
    vornMusicStart(path.c_str(), fastTempo, 0);
  }
  void TearDown() override {
    pauseTime = 0.0f;
    vornMusicStop();
    vornMusicSetOffline(0);
  }
  static void press(PlatformKey key, bool repeat = false) {
    PlatformEvent e{};
    e.type = eventKeyDown;
    e.key = key;
    e.repeat = repeat;
    vornHandleEvent(e);
  }
  static void at(int32_t ms) { vornSongSetFrame(audioFrameOfMs(ms)); }
  static int64_t frameOf(float patterns) {
    return audioFrameOfMs(std::max(0, vornSeekMsOfSongTime(patterns, fastTempo)));
  }
};
}  // namespace

TEST_F(SongKeys, PageKeysGoToWholePatterns) {
  // Positions in ms at 1300 BPM: 2732 ms reads 3.6998, 2954 ms reads 4.0002.
  struct Case {
    int32_t ms;
    PlatformKey key;
    float target;
  } cases[] = {
      {2732, keyPageDown, 4.0f},   // 3.7 -> 4
      {2732, keyPageUp, 2.0f},     // 3.7 -> 2
      {2954, keyPageUp, 3.0f},     // 4.0 -> 3
      {2953, keyPageUp, 2.0f},     // 3.99904: still pattern 3
      {369, keyPageUp, 0.0f},      // in the first pattern: -1 is clamped to the start
      {369, keyPageDown, 1.0f},
      {3000, keyHome, 0.0f},
  };
  for (const Case& k : cases) {
    at(k.ms);
    press(k.key);
    EXPECT_EQ(vornSongFrame(), frameOf(k.target)) << k.ms << " key " << k.key;
  }
}

TEST_F(SongKeys, EveryRepeatedKeyDownSeeksOnce) {
  // Between two key-downs the song plays on (here: 30 ms, about a key-repeat interval).
  auto playOn = [] { vornSongSetFrame(vornSongFrame() + audioFrameOfMs(30)); };
  at(100);
  press(keyPageDown);
  playOn();
  press(keyPageDown, true);
  playOn();
  press(keyPageDown, true);
  EXPECT_EQ(vornSongFrame(), frameOf(3.0f));
  playOn();
  press(keyPageUp, true);
  EXPECT_EQ(vornSongFrame(), frameOf(2.0f));
  // With no playing in between, a seek to pattern n truncates to a millisecond that reads back
  // as n - 0.0007: the next Page Down lands on n again.
  press(keyPageDown);
  EXPECT_EQ(vornSongFrame(), frameOf(2.0f));
}

TEST_F(SongKeys, PauseFreezesAndResumesAndSeeksDoNotLast) {
  at(1500);
  const SongTime frozen = vornSongTime();
  press(keyPause);
  EXPECT_EQ(pauseTime, frozen);
  at(2500);  // the stream moves on, the clock does not
  EXPECT_EQ(vornSongTime(), frozen);
  EXPECT_EQ(vornSongFrame(), frameOf(frozen)) << "each read puts the stream back";
  press(keyPageDown);  // reads the frozen clock, seeks to the next pattern...
  EXPECT_EQ(vornSongFrame(), frameOf(3.0f));
  EXPECT_EQ(vornSongTime(), frozen);  // ...until the next frame's read
  EXPECT_EQ(vornSongFrame(), frameOf(frozen));
  press(keyHome);
  EXPECT_EQ(vornSongFrame(), 0);
  EXPECT_EQ(vornSongTime(), frozen);
  press(keyPause);
  EXPECT_EQ(pauseTime, 0.0f);
  EXPECT_EQ(vornSongFrame(), frameOf(frozen)) << "resumes from the frozen position";
  EXPECT_NEAR(vornSongTime(), frozen, 2e-3f);
}

TEST_F(SongKeys, PauseAtZeroLeavesTheClockRunning) {
  at(0);
  press(keyPause);
  EXPECT_EQ(pauseTime, 0.0f);
  at(1000);
  EXPECT_EQ(vornSongTime(), vornSongTimeOfMs(1000, fastTempo));
}
