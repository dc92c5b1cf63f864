// The audio layer: play cursor arithmetic on a virtual clock, decoding, offline positions and the
// spectrum at a position.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "music/spectrum.h"
#include "platform/audio.h"
#include "platform/platform.h"
#include "platform/silentdevice.h"
#include "platform/songdecode.h"
#include "support/testsong.h"

namespace {
// A song whose frame i holds the value i (mod 32768) on the left and -i on the right, so every
// copied frame tells where it came from.
std::vector<int16_t> rampSong(int64_t frames) {
  std::vector<int16_t> pcm(frames * 2);
  for (int64_t i = 0; i < frames; ++i) {
    pcm[2 * i] = static_cast<int16_t>(i % 32768);
    pcm[2 * i + 1] = static_cast<int16_t>(-(i % 32768));
  }
  return pcm;
}

constexpr int64_t bufferMicros = int64_t(audioBufferFrames) * 1000000 / audioRate;  // 23219
}  // namespace

TEST(AudioCursor, MillisecondRoundTripIsExact) {
  for (int64_t ms = 0; ms <= 400000; ++ms) {
    int64_t frame = audioFrameOfMs(ms);
    ASSERT_EQ(audioMsOfFrame(frame), ms) << ms;
    // ceil: the first frame of that millisecond, so the frame before belongs to the one before.
    if (ms > 0) {
      ASSERT_EQ(audioMsOfFrame(frame - 1), ms - 1) << ms;
    }
  }
  EXPECT_EQ(audioFrameOfMs(7384), 325635);  // 7384 * 44.1 = 325634.4
  EXPECT_EQ(audioFrameOfMs(-5), 0);
  EXPECT_EQ(audioMsOfFrame(44100), 1000);
  EXPECT_EQ(audioMsOfFrame(44099), 999);
}

TEST(AudioCursor, AudibleFollowsCallbacksAndElapsedTime) {
  std::vector<int16_t> pcm = rampSong(100000);
  AudioCursor c;
  audioCursorReset(&c, pcm.data(), 100000, false);
  int64_t now = 5000000;
  audioCursorSeek(&c, 0, now);
  audioCursorSetPaused(&c, false, now);
  EXPECT_EQ(audioCursorAudible(&c, now + 10000), 0) << "nothing handed out yet";
  std::vector<int16_t> out(2 * audioBufferFrames);
  ASSERT_FALSE(audioCursorFill(&c, out.data(), audioBufferFrames, now));
  EXPECT_EQ(out[2 * 5], 5);
  EXPECT_EQ(out[2 * 5 + 1], -5);
  struct Case {
    int64_t afterMicros;
    int64_t audible;
  } cases[] = {
      {0, 0},
      {10000, 441},                     // 10 ms
      {bufferMicros, 1023},             // the frame count floors
      {bufferMicros + 1, 1024},
      {bufferMicros * 5, 1024},         // never more than handed out
      {10000, 1024},                    // and never backwards
  };
  for (const Case& k : cases) EXPECT_EQ(audioCursorAudible(&c, now + k.afterMicros), k.audible);
  // The next callback, late: the estimate restarts one buffer behind what is handed out.
  now += bufferMicros * 5;
  audioCursorFill(&c, out.data(), audioBufferFrames, now);
  EXPECT_EQ(out[0], 1024);
  EXPECT_EQ(audioCursorAudible(&c, now + 1000), 1024 + 44);
  EXPECT_EQ(audioCursorAudible(&c, now + 20000), 1024 + 882);
}

TEST(AudioCursor, SeekIsExactAndRepeatedReseeksDoNotCreep) {
  std::vector<int16_t> pcm = rampSong(44100 * 20);
  AudioCursor c;
  audioCursorReset(&c, pcm.data(), 44100 * 20, false);
  int64_t now = 0;
  audioCursorSetPaused(&c, false, now);
  std::vector<int16_t> out(2 * audioBufferFrames);
  const int32_t frozen = 7384;
  uint32_t lcg = 1;
  // The pause mode: seek, play a little (1..201 ms with callbacks), seek back again.
  for (int i = 0; i < 100; ++i) {
    audioCursorSeek(&c, audioFrameOfMs(frozen), now);
    ASSERT_EQ(audioMsOfFrame(audioCursorAudible(&c, now)), frozen) << i;
    lcg = lcg * 1103515245u + 12345u;
    int64_t play = 1000 + (lcg >> 16) % 201 * 1000;
    for (int64_t t = 0; t < play; t += bufferMicros) {
      audioCursorFill(&c, out.data(), audioBufferFrames, now + t);
      if (t == 0) {
        ASSERT_EQ(out[0], static_cast<int16_t>(audioFrameOfMs(frozen) % 32768));
      }
    }
    now += play;
    ASSERT_GT(audioCursorAudible(&c, now), audioFrameOfMs(frozen)) << "it played meanwhile";
  }
  // Reading a position back and seeking to it leaves it where it is.
  audioCursorSeek(&c, audioFrameOfMs(12345), now);
  for (int i = 0; i < 100; ++i)
    audioCursorSeek(&c, audioFrameOfMs(audioMsOfFrame(audioCursorAudible(&c, now))), now);
  EXPECT_EQ(audioMsOfFrame(audioCursorAudible(&c, now)), 12345);
}

TEST(AudioCursor, LoopWrapsAndEndIsReportedOnce) {
  const int64_t frames = 3000;
  std::vector<int16_t> pcm = rampSong(frames);
  std::vector<int16_t> out(2 * audioBufferFrames);

  AudioCursor loop;
  audioCursorReset(&loop, pcm.data(), frames, true);
  audioCursorSetPaused(&loop, false, 0);
  for (int call = 0; call < 10; ++call) {
    ASSERT_FALSE(audioCursorFill(&loop, out.data(), audioBufferFrames, call));
    for (int i = 0; i < audioBufferFrames; ++i)
      ASSERT_EQ(out[2 * i], static_cast<int16_t>((call * audioBufferFrames + i) % frames));
  }
  EXPECT_EQ(audioCursorSongFrame(&loop, 3 * frames + 17), 17);
  audioCursorSeek(&loop, frames + 5, 0);  // past the end: a frame of the next pass
  EXPECT_EQ(audioCursorSongFrame(&loop, audioCursorAudible(&loop, 0)), 5);

  AudioCursor once;
  audioCursorReset(&once, pcm.data(), frames, false);
  audioCursorSetPaused(&once, false, 0);
  int ends = 0, endCall = -1;
  for (int call = 0; call < 10; ++call) {
    if (audioCursorFill(&once, out.data(), audioBufferFrames, call)) {
      ++ends;
      endCall = call;
    }
    if (call == 2) {  // frames 2048..2999 then silence
      EXPECT_EQ(out[2 * 951], 2999);
      EXPECT_EQ(out[2 * 952], 0);
    }
  }
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(endCall, 3) << "reported once the last frame has been handed out, not before";
  EXPECT_EQ(audioCursorSongFrame(&once, audioCursorAudible(&once, 1000000)), frames);
  audioCursorSeek(&once, frames + 100, 0);
  EXPECT_EQ(once.next, frames) << "no seek past the end without looping";
}

TEST(AudioLayer, DecodesTheSongAndTellsBadStreamsApart) {
  platformAudioSetOffline(true);
  ASSERT_TRUE(platformAudioInit());
  std::vector<unsigned char> song = vornTestSong();
  PlatformAudioStream* stream = platformAudioOpen(song.data(), static_cast<int32_t>(song.size()), 0);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(platformAudioFrameCount(stream), 3 * 44100) << "Vorbis keeps the exact length";
  const int16_t* pcm = platformAudioPcm(stream);
  int peak = 0;
  for (int i = 0; i < 4410; ++i) peak = std::max(peak, std::abs(static_cast<int>(pcm[2 * i])));
  EXPECT_GT(peak, 16000) << "a kick at the start, near -3 dBFS";
  EXPECT_LT(peak, 32767);
  platformAudioCloseStream(stream);

  TestSongDesc mono;
  mono.channels = 1;
  std::vector<unsigned char> monoSong = vornTestSong(mono);
  stream = platformAudioOpen(monoSong.data(), static_cast<int32_t>(monoSong.size()), 0);
  ASSERT_NE(stream, nullptr);
  pcm = platformAudioPcm(stream);
  for (int64_t i = 0; i < platformAudioFrameCount(stream); ++i)
    ASSERT_EQ(pcm[2 * i], pcm[2 * i + 1]) << "mono plays on both sides";
  platformAudioCloseStream(stream);

  TestSongDesc rate48;
  rate48.rate = 48000;
  std::vector<unsigned char> song48 = vornTestSong(rate48);
  stream = platformAudioOpen(song48.data(), static_cast<int32_t>(song48.size()), 0);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(platformAudioFrameCount(stream), 3 * 44100) << "resampled: the length in time holds";
  platformAudioCloseStream(stream);

  std::vector<unsigned char> truncated(song.begin(), song.begin() + song.size() * 2 / 3);
  std::vector<unsigned char> cutAtPage(song.begin(), song.begin() + song.size() - 1);
  std::vector<unsigned char> text = {'n', 'o', 't', ' ', 'o', 'g', 'g', '\n'};
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    int error;
  } cases[] = {
      {"empty", {}, audioErrFileFormat},
      {"not ogg", text, audioErrFileFormat},
      // Cut inside the header packets: vorbisfile sees no Vorbis stream at all.
      {"headers only", std::vector<unsigned char>(song.begin(), song.begin() + 200),
       audioErrFileFormat},
      {"truncated", truncated, audioErrFileLoad},
      {"last byte missing", cutAtPage, audioErrFileLoad},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(platformAudioOpen(k.bytes.data(), static_cast<int32_t>(k.bytes.size()), 0), nullptr)
        << k.name;
    EXPECT_EQ(platformAudioGetError(), k.error) << k.name;
  }
  platformAudioClose();
  platformAudioSetOffline(false);
}

// The start-up decodes the song within its pause, before the output opens: the open that
// follows takes those samples (or that error) for the same bytes, and decodes anything else.
TEST(AudioLayer, APredecodedSongOpensWithTheSamplesOfAPlainOpen) {
  platformAudioSetOffline(true);
  std::vector<unsigned char> song = vornTestSong();
  TestSongDesc mono;
  mono.channels = 1;
  std::vector<unsigned char> monoSong = vornTestSong(mono);
  const std::vector<unsigned char> text = {'n', 'o', 't', ' ', 'o', 'g', 'g', '\n'};
  auto samples = [](PlatformAudioStream* stream) {
    const int16_t* pcm = platformAudioPcm(stream);
    return std::vector<int16_t>(pcm, pcm + 2 * platformAudioFrameCount(stream));
  };
  auto open = [](const std::vector<unsigned char>& bytes) {
    return platformAudioOpen(bytes.data(), static_cast<int32_t>(bytes.size()), 0);
  };
  auto predecode = [](const std::vector<unsigned char>& bytes) {
    platformAudioPredecode(bytes.data(), static_cast<int32_t>(bytes.size()));
  };
  predecode(song);  // before the layer is initialised, as the start-up's pause does it
  ASSERT_TRUE(platformAudioInit());
  PlatformAudioStream* taken = open(song);
  ASSERT_NE(taken, nullptr);
  PlatformAudioStream* plain = open(song);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(platformAudioFrameCount(taken), 3 * 44100);
  EXPECT_EQ(samples(taken), samples(plain));
  platformAudioCloseStream(taken);
  platformAudioCloseStream(plain);

  // Other bytes than those decoded ahead: decoded as they are (the mono song on both sides).
  predecode(song);
  PlatformAudioStream* other = open(monoSong);
  ASSERT_NE(other, nullptr);
  const std::vector<int16_t> monoSamples = samples(other);
  for (size_t i = 0; i + 1 < monoSamples.size(); i += 2) ASSERT_EQ(monoSamples[i], monoSamples[i + 1]);
  platformAudioCloseStream(other);

  // A song that does not decode: its error at the open, as without the predecode.
  predecode(text);
  EXPECT_EQ(open(text), nullptr);
  EXPECT_EQ(platformAudioGetError(), audioErrFileFormat);
  platformAudioClose();
  platformAudioSetOffline(false);
}

TEST(AudioLayer, OfflinePositionsWrapAndTheSpectrumIsAFunctionOfThePosition) {
  platformAudioSetOffline(true);
  ASSERT_TRUE(platformAudioInit());
  // A sine exactly on FFT bin 12 (out[11]) for the first second, silence for the second.
  std::vector<int16_t> pcm(2 * 88200, 0);
  for (int i = 0; i < 44100; ++i) {
    int16_t v = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * 12 * i / 1024.0)));
    pcm[2 * i] = pcm[2 * i + 1] = v;
  }
  PlatformAudioStream* stream = platformAudioOpenPcm(pcm.data(), 88200, audioModeLoop | 0x28000);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(platformAudioPlay(stream, false), 0);
  platformAudioSpectrumActive(true);

  platformAudioSetFrame(stream, 30000);
  EXPECT_EQ(platformAudioGetFrame(stream), 30000);
  EXPECT_EQ(platformAudioGetTime(stream), 680);  // floor(30000 / 44.1)
  std::vector<float> first(platformAudioGetSpectrum(), platformAudioGetSpectrum() + spectrumSize);
  int peak = 0;
  for (int k = 1; k < spectrumSize; ++k)
    if (first[k] > first[peak]) peak = k;
  EXPECT_EQ(peak, 11);
  EXPECT_NEAR(first[11], 12000.0 / 32768.0 / 32.0, 1e-4);

  platformAudioSetFrame(stream, 80000);
  EXPECT_EQ(platformAudioGetSpectrum()[11], 0.0f) << "silence there";
  platformAudioSetFrame(stream, 88200 * 3 + 30000);  // two passes later: the same position
  EXPECT_EQ(platformAudioGetFrame(stream), 30000);
  const float* again = platformAudioGetSpectrum();
  for (int k = 0; k < spectrumSize; ++k) ASSERT_EQ(again[k], first[k]) << k;

  platformAudioSetTime(stream, 1000);
  EXPECT_EQ(platformAudioGetFrame(stream), 44100);
  platformAudioSetTime(stream, -40);
  EXPECT_EQ(platformAudioGetTime(stream), 0) << "a seek before the start lands on it";

  platformAudioSpectrumActive(false);
  EXPECT_EQ(platformAudioGetSpectrum()[11], 0.0f) << "no analysis, no values";
  platformAudioCloseStream(stream);
  platformAudioClose();
  platformAudioSetOffline(false);
}

// Offline runs decode only the stretch of song they show: what they read of it must be the very
// samples of the whole song, inside the stretch and (decoded late) outside it.
TEST(AudioLayer, APartOfTheSongIsTheWholeSongsSamples) {
  std::vector<unsigned char> song = vornTestSong();
  const int32_t size = static_cast<int32_t>(song.size());
  std::vector<int16_t> whole;
  ASSERT_EQ(vornDecodeSong(song.data(), size, &whole), audioErrNone);
  const int64_t frames = static_cast<int64_t>(whole.size() / 2);
  ASSERT_EQ(frames, 3 * 44100);

  struct Case {
    const char* name;
    int64_t first, end, wantFirst, wantEnd;
  } cases[] = {
      {"the start", 0, 1000, 0, 1000},
      {"mid-song, not on a page", 20011, 30011, 20011, 30011},
      {"across the end", frames - 500, frames + 9999, frames - 500, frames},
      {"past the end", frames + 10, frames + 20, frames, frames},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> part;
    int64_t windowFirst = -1, songFrames = -1;
    ASSERT_EQ(vornDecodeSongPart(songDecoderVorbisfile, song.data(), size, c.first, c.end, &part,
                                 &windowFirst, &songFrames),
              audioErrNone)
        << c.name;
    EXPECT_EQ(songFrames, frames) << c.name;
    EXPECT_EQ(windowFirst, c.wantFirst) << c.name;
    ASSERT_EQ(static_cast<int64_t>(part.size() / 2), c.wantEnd - c.wantFirst) << c.name;
    for (int64_t i = 0; i < c.wantEnd - c.wantFirst; ++i) {
      ASSERT_EQ(part[2 * i], whole[2 * (c.wantFirst + i)]) << c.name << " frame " << i;
      ASSERT_EQ(part[2 * i + 1], whole[2 * (c.wantFirst + i) + 1]) << c.name << " frame " << i;
    }
  }
  // A damaged file is refused as a part as it is as a whole.
  std::vector<unsigned char> cut(song.begin(), song.end() - 1);
  std::vector<int16_t> part;
  int64_t windowFirst = 0, songFrames = 0;
  EXPECT_EQ(vornDecodeSongPart(songDecoderVorbisfile, cut.data(), size - 1, 20000, 30000, &part,
                               &windowFirst, &songFrames),
            audioErrFileLoad);

  // The layer: a part asked for before an offline open; the spectrum and the samples read from
  // the stream are the whole song's, inside the part and outside it.
  platformAudioSetOffline(true);
  ASSERT_TRUE(platformAudioInit());
  platformAudioDecodePart(44100, 66150);
  PlatformAudioStream* stream = platformAudioOpen(song.data(), size, 0x28130);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(platformAudioFrameCount(stream), frames);
  ASSERT_EQ(platformAudioPlay(stream, false), 0);
  platformAudioSpectrumActive(true);
  for (int64_t at : {int64_t{50000}, int64_t{66150}, int64_t{100000}, int64_t{1000}}) {
    platformAudioSetFrame(stream, at);
    float expected[spectrumSize];
    vornComputeSpectrum(whole.data(), frames, at, expected);
    const float* got = platformAudioGetSpectrum();
    for (int k = 0; k < spectrumSize; ++k) ASSERT_EQ(got[k], expected[k]) << "frame " << at;
    const int16_t* samples = platformAudioPcmFrames(stream, at - 700, 700);
    ASSERT_NE(samples, nullptr);
    for (int i = 0; i < 1400; ++i) ASSERT_EQ(samples[i], whole[2 * (at - 700) + i]) << at;
  }
  EXPECT_EQ(platformAudioPcmFrames(stream, frames - 10, 11), nullptr) << "past the end";
  const int16_t* all = platformAudioPcm(stream);
  for (int64_t i = 0; i < 2 * frames; ++i) ASSERT_EQ(all[i], whole[i]) << i;
  platformAudioSpectrumActive(false);
  platformAudioCloseStream(stream);
  platformAudioClose();
  platformAudioSetOffline(false);
}

// ---- the silent device ------------------------------------------------------------------------
// Without sound the song plays on the system clock. These tests read the clock themselves around
// every call, so each position read is checked against the frames due between the moments
// that bracket it: exact arithmetic, however slowly the machine runs.
namespace {
struct Moment {  // a reading of the layer between two readings of the clock
  int64_t before, frame, after;
};
Moment readFrame(PlatformAudioStream* stream) {
  Moment m;
  m.before = platformMicros();
  m.frame = platformAudioGetFrame(stream);
  m.after = platformMicros();
  return m;
}
// The frames played by the reading m since a start (or seek, or resume) between startBefore and
// startAfter, counted from `from`: within [due(m.before - startAfter), due(m.after -
// startBefore) + 1]. (The device counts whole frames from its own start, so a stretch that
// begins between two of them can hold one frame more than its length rounded down.)
::testing::AssertionResult onTheClock(const Moment& m, int64_t from, int64_t startBefore,
                                      int64_t startAfter) {
  const int64_t low = from + silentAudioFramesDue(m.before - startAfter);
  const int64_t high = from + silentAudioFramesDue(m.after - startBefore) + 1;
  if (m.frame >= low && m.frame <= high) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "frame " << m.frame << " outside the clock's " << low << ".." << high;
}
int endCalls = 0;
signed char countEnd(void*, void* buffer, int, void*) {
  if (!buffer) ++endCalls;
  return 1;
}
void sleepMs(int ms) { platformSleep(static_cast<uint32_t>(ms)); }
}  // namespace

TEST(SilentDevice, FramesDueAreTheClocksSamples) {
  const struct {
    int64_t micros, frames;
  } cases[] = {{-40, 0}, {0, 0}, {22, 0}, {23, 1}, {10000, 441}, {1000000, 44100},
               {999999, 44099}, {3600000000LL, 158760000LL}};
  for (const auto& c : cases) EXPECT_EQ(silentAudioFramesDue(c.micros), c.frames) << c.micros;
}

TEST(SilentDevice, PlaysSeeksPausesAndEndsOnTheClock) {
  platformAudioSetSilent(true);
  ASSERT_TRUE(platformAudioInit()) << "no device is needed";
  const int64_t frames = 13230;  // 0.3 s
  std::vector<int16_t> pcm = rampSong(frames);
  PlatformAudioStream* stream = platformAudioOpenPcm(pcm.data(), frames, 0x28130);
  ASSERT_NE(stream, nullptr);
  endCalls = 0;
  platformAudioSetEndCallback(stream, countEnd, nullptr);
  platformAudioSpectrumActive(true);

  const int64_t startBefore = platformMicros();
  ASSERT_EQ(platformAudioPlay(stream, false), 0);
  int64_t startAfter = platformMicros();
  sleepMs(30);
  EXPECT_TRUE(onTheClock(readFrame(stream), 0, startBefore, startAfter));

  // A seek: the clock goes on from there at once.
  int64_t seekBefore = platformMicros();
  platformAudioSetFrame(stream, 2000);
  int64_t seekAfter = platformMicros();
  sleepMs(20);
  EXPECT_TRUE(onTheClock(readFrame(stream), 2000, seekBefore, seekAfter));

  // Paused, the position stands, and its spectrum is the song's there.
  platformAudioSetPaused(0, true);
  const Moment paused = readFrame(stream);
  sleepMs(40);
  EXPECT_EQ(readFrame(stream).frame, paused.frame);
  float expected[spectrumSize];
  vornComputeSpectrum(pcm.data(), frames, paused.frame, expected);
  const float* got = platformAudioGetSpectrum();
  for (int k = 0; k < spectrumSize; ++k) ASSERT_EQ(got[k], expected[k]) << k;
  const int64_t resumeBefore = platformMicros();
  platformAudioSetPaused(0, false);
  const int64_t resumeAfter = platformMicros();
  sleepMs(20);
  EXPECT_TRUE(onTheClock(readFrame(stream), paused.frame, resumeBefore, resumeAfter));

  // The end: the position stops at the song's length, and the end is reported once, by the
  // reading that finds the song over.
  EXPECT_EQ(endCalls, 0);
  sleepMs(400);
  EXPECT_EQ(readFrame(stream).frame, frames);
  EXPECT_EQ(endCalls, 1);
  sleepMs(30);
  EXPECT_EQ(readFrame(stream).frame, frames);
  EXPECT_EQ(endCalls, 1) << "reported once";

  platformAudioSpectrumActive(false);
  platformAudioCloseStream(stream);
  platformAudioClose();
  platformAudioSetSilent(false);
}

TEST(SilentDevice, ALoopWrapsOnTheClock) {
  platformAudioSetSilent(true);
  ASSERT_TRUE(platformAudioInit());
  const int64_t frames = 2205;  // 50 ms
  std::vector<int16_t> pcm = rampSong(frames);
  PlatformAudioStream* stream = platformAudioOpenPcm(pcm.data(), frames, audioModeLoop | 0x28000);
  ASSERT_NE(stream, nullptr);
  endCalls = 0;
  platformAudioSetEndCallback(stream, countEnd, nullptr);
  const int64_t startBefore = platformMicros();
  ASSERT_EQ(platformAudioPlay(stream, false), 0);
  const int64_t startAfter = platformMicros();
  for (int i = 0; i < 4; ++i) {
    sleepMs(37);
    const Moment m = readFrame(stream);
    const int64_t low = silentAudioFramesDue(m.before - startAfter);
    const int64_t high = silentAudioFramesDue(m.after - startBefore);
    ASSERT_LT(m.frame, frames);
    // The played frames, wrapped: the reading lies in [low, high] taken modulo the length.
    EXPECT_LE((m.frame - low % frames + frames) % frames, high + 1 - low) << m.frame;
  }
  EXPECT_EQ(endCalls, 0) << "a loop never ends";
  platformAudioCloseStream(stream);
  platformAudioClose();
  platformAudioSetSilent(false);
}
