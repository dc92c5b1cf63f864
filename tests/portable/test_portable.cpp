// The Windows build's halves of the shared decoders, held to the Linux build's on Linux: the
// song decoder (stb_vorbis against libvorbisfile), the spectrum's FFT (Eigen against kissfft),
// the JPEG decoder (stb_image against libjpeg), and the command line given to CreateProcess.
// A fault here would otherwise only show under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/textures/jpegdecode.h"
#include "music/spectrum.h"
#include "platform/audio.h"
#include "platform/commandline.h"
#include "platform/songdecode.h"
#include "shell/errors.h"
#include "support/jpegfixture.h"
#include "support/testsong.h"

// ---- song decoders --------------------------------------------------------------------------

TEST(PortableSongDecoder, DecodesAsLibvorbisfileDoes) {
  // Each of these changes one field of the default description, so a failing case points at the
  // channel count, the rate or the length alone.
  TestSongDesc mono, rate48, longer;
  mono.channels = 1;
  rate48.rate = 48000;
  longer.seconds = 7.3;
  struct Case {
    const char* name;
    TestSongDesc desc;
  } cases[] = {{"stereo 44.1 kHz", TestSongDesc()}, {"mono", mono}, {"48 kHz", rate48},
               {"7.3 s", longer}};
  for (const Case& c : cases) {
    std::vector<unsigned char> song = vornTestSong(c.desc);
    std::vector<int16_t> a, b;
    ASSERT_EQ(vornDecodeSongWith(songDecoderVorbisfile, song.data(), int32_t(song.size()), &a),
              audioErrNone) << c.name;
    ASSERT_EQ(vornDecodeSongWith(songDecoderStbVorbis, song.data(), int32_t(song.size()), &b),
              audioErrNone) << c.name;
    // The loop below indexes b by a's length, so a difference in size has to end the test here.
    ASSERT_EQ(a.size(), b.size()) << c.name << ": the same length, to the frame";
    // The samples are interleaved stereo at 44100 Hz whatever the source was: the mono and 48 kHz
    // songs must come out at that length too. Adding 0.5 rounds to the nearest frame, so 7.3 s
    // gives 321930 even if the product falls just under it in floating point.
    EXPECT_EQ(a.size() / 2, static_cast<size_t>(c.desc.seconds * 44100 + 0.5)) << c.name;
    int worst = 0;
    double power = 0, error = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      int d = std::abs(a[i] - b[i]);
      worst = std::max(worst, d);
      power += double(a[i]) * a[i];
      error += double(d) * d;
    }
    // Two float decoders of one stream: they may differ in the last bits, nothing more.
    EXPECT_LE(worst, 4) << c.name;
    // A power ratio of 1e6 is 60 dB. The comparison is strict, so two silent decodes (0 against 0)
    // fail instead of passing as equal.
    EXPECT_GT(power, 1e6 * error) << c.name << ": more than 60 dB apart";
  }
}

TEST(PortableSongDecoder, RefusesWhatLibvorbisfileRefusesWithTheSameCode) {
  std::vector<unsigned char> song = vornTestSong();
  // Twenty-four bytes of a WAV header, ending inside the format chunk after the channel count.
  std::vector<unsigned char> wav = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E',
                                    'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0};
  std::vector<unsigned char> noise(20000);
  // A fixed seed gives the same noise on every run. The product wraps modulo 2^32, and the top
  // byte is taken because the low bits of such a generator repeat after short periods.
  uint32_t x = 12345;
  for (unsigned char& byte : noise) byte = static_cast<unsigned char>((x = x * 1103515245 + 12345) >> 24);
  // One expected code serves both decoders. Input that never gets as far as a readable stream is a
  // format error, while a song cut off after its headers is a load error, even when only its last
  // byte is gone.
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    int error;
  } cases[] = {
      {"empty", {}, audioErrFileFormat},
      {"text", {'n', 'o', 't', ' ', 'o', 'g', 'g', '\n'}, audioErrFileFormat},
      {"wav", wav, audioErrFileFormat},
      {"noise", noise, audioErrFileFormat},
      {"headers only", std::vector<unsigned char>(song.begin(), song.begin() + 200),
       audioErrFileFormat},
      {"truncated", std::vector<unsigned char>(song.begin(), song.begin() + song.size() * 2 / 3),
       audioErrFileLoad},
      {"last byte missing", std::vector<unsigned char>(song.begin(), song.end() - 1),
       audioErrFileLoad},
  };
  for (const Case& k : cases) {
    std::vector<int16_t> pcm;
    // An empty vector's data() may or may not be null, so the empty case passes null with length 0
    // explicitly.
    const unsigned char* data = k.bytes.empty() ? nullptr : k.bytes.data();
    EXPECT_EQ(vornDecodeSongWith(songDecoderVorbisfile, data, int32_t(k.bytes.size()), &pcm),
              k.error) << k.name << " (libvorbisfile)";
    EXPECT_EQ(vornDecodeSongWith(songDecoderStbVorbis, data, int32_t(k.bytes.size()), &pcm),
              k.error) << k.name << " (stb_vorbis)";
    EXPECT_TRUE(pcm.empty()) << k.name;
  }
}

// ---- spectrum -------------------------------------------------------------------------------

TEST(PortableSpectrum, EigenMatchesKissfftToFloatRounding) {
  std::vector<unsigned char> song = vornTestSong();
  std::vector<int16_t> pcm;
  ASSERT_EQ(vornDecodeSongWith(songDecoderVorbisfile, song.data(), int32_t(song.size()), &pcm),
            audioErrNone);
  const int64_t frames = static_cast<int64_t>(pcm.size() / 2);
  // Both ends of the song are included, 0 and the full frame count, as well as positions inside
  // it.
  for (int64_t end : {int64_t(0), int64_t(700), int64_t(30000), frames / 2, frames}) {
    float a[spectrumSize], b[spectrumSize];
    vornComputeSpectrumWith(spectrumFftKiss, pcm.data(), frames, end, a);
    vornComputeSpectrumWith(spectrumFftEigen, pcm.data(), frames, end, b);
    // The tolerance follows the loudest bin: a peak of 0.5 allows 5e-6. The floor of 1e-3 keeps it
    // at 1e-8 for silence, where a purely relative limit would be zero.
    float peak = *std::max_element(a, a + spectrumSize);
    for (int k = 0; k < spectrumSize; ++k)
      ASSERT_NEAR(a[k], b[k], 1e-5f * std::max(peak, 1e-3f)) << "bin " << k << " at " << end;
    // The bass bins the timeline reads are the same to well under what a picture can show.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(a[k], b[k], 1e-6f) << "bin " << k;
  }
}

// ---- JPEG -----------------------------------------------------------------------------------

namespace {
std::jmp_buf fatalReturn;
std::string fatalText;

// Leaves the failing decoder by jumping back into decodeJpeg instead of returning to it. The text
// is copied first, since the jump itself carries only the number 1. It may run only while
// decodeJpeg is still active, because fatalReturn refers to that call's frame.
void onFatal(const char* text) {
  fatalText = text;
  std::longjmp(fatalReturn, 1);
}

// Decodes with one library; the fatal text when it fails ("" when it decodes).
std::string decodeJpeg(uint8_t* (*decode)(const char*, int*, int*), const std::string& path,
                       std::vector<uint8_t>* rgb, int* w, int* h) {
  fatalText.clear();
  vornSetFatalHook(onFatal);
  // setjmp gives 0 on the direct call and 1 when onFatal jumps back, which skips the block. After
  // a failure rgb therefore keeps whatever it held before.
  if (setjmp(fatalReturn) == 0) {
    uint8_t* pixels = decode(path.c_str(), w, h);
    rgb->assign(pixels, pixels + size_t(*w) * *h * 3);
    // The decoder hands over a malloc'ed buffer, which is released once its pixels are copied.
    std::free(pixels);
  }
  // Both outcomes arrive here. The hook must go before returning, or a later fatal error would
  // jump into a frame that no longer exists.
  vornSetFatalHook(nullptr);
  return fatalText;
}

std::string outputDir() {
  std::string dir = std::string(VORN_TEST_BINARY_DIR) + "/test-output/portable";
  std::string cmd = "mkdir -p '" + dir + "'";
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning a
  // string cannot do.
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  return dir;
}

// A failed ASSERT here leaves only this helper; the calling test goes on.
void writeBytes(const std::string& path, const std::string& bytes) {
  std::vector<unsigned char> b(bytes.begin(), bytes.end());
  ASSERT_EQ(vornTestWriteFile(path, b), path) << "cannot write " << path;
}
}  // namespace

TEST(PortableJpeg, DamagedFilesEndWithLibjpegsTexts) {
  const std::string dir = outputDir();
  std::vector<uint8_t> picture(64 * 48 * 3);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7 + i / 192);
  vornTestWriteJpeg(dir + "/whole.jpg", picture.data(), 64, 48, 3, 90);
  vornTestWriteJpeg(dir + "/truncated.jpg", picture.data(), 64, 48, 3, 90);
  vornTestTruncateFile(dir + "/truncated.jpg", 400);
  vornTestWriteJpeg(dir + "/no-end.jpg", picture.data(), 64, 48, 3, 90);
  vornTestTruncateFile(dir + "/no-end.jpg", 0);  // rewritten below without its end marker
  {
    FILE* f = std::fopen((dir + "/whole.jpg").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string bytes;
    // An int, so that EOF stays distinct from the byte 0xFF, which starts every JPEG marker.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<char>(c));
    std::fclose(f);
    // The end marker is the two bytes FF D9 at the very end of the file, so dropping two bytes
    // removes it and keeps all the picture data.
    writeBytes(dir + "/no-end.jpg", bytes.substr(0, bytes.size() - 2));
  }
  const uint8_t cmyk[4] = {10, 200, 30, 0};
  vornTestWriteFlatJpeg(dir + "/cmyk.jpg", 16, 16, 4, cmyk);
  const uint8_t grey[3] = {128, 128, 128};
  // One pixel past the limit, the smallest width that has to be refused. This file and the CMYK
  // one are intact JPEGs, refused for what they contain.
  vornTestWriteFlatJpeg(dir + "/wide.jpg", jpegMaxSide + 1, 8, 3, grey);
  writeBytes(dir + "/empty.jpg", "");
  writeBytes(dir + "/text.jpg", "This is a text file, not a picture.\n");
  writeBytes(dir + "/png.jpg", std::string("\x89PNG\r\n\x1a\n", 8));
  // missing.jpg is not written above: it stands for a file that cannot be opened.
  const char* cases[] = {"missing.jpg", "empty.jpg", "text.jpg",  "png.jpg",
                         "truncated.jpg", "no-end.jpg", "cmyk.jpg", "wide.jpg"};
  for (const char* name : cases) {
    std::string path = dir + "/" + name;
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    std::string linux = decodeJpeg(vornLoadJpegLibjpeg, path, &rgb, &w, &h);
    std::string windows = decodeJpeg(vornLoadJpegStb, path, &rgb, &w, &h);
    // Without this check, two successful decodes would give two empty texts and pass the
    // comparison below.
    EXPECT_FALSE(linux.empty()) << name << " decodes with libjpeg";
    EXPECT_EQ(windows, linux) << name;
  }
}

TEST(PortableJpeg, PicturesDecodeAsWithLibjpeg) {
  const std::string dir = outputDir();
  // A smooth picture (a photograph's kind), in colour, grey and progressive, and odd sizes.
  std::vector<uint8_t> rgb(97 * 61 * 3), grey(97 * 61);
  // All channels stay in range, so no cast wraps: red and green run from 0 to 255, blue from 28 to
  // 228. Neither 97 nor 61 is a multiple of 8, so the last blocks of each row and column are only
  // partly used.
  for (int y = 0; y < 61; ++y)
    for (int x = 0; x < 97; ++x) {
      uint8_t* p = &rgb[(y * 97 + x) * 3];
      p[0] = static_cast<uint8_t>(x * 255 / 96);
      p[1] = static_cast<uint8_t>(y * 255 / 60);
      p[2] = static_cast<uint8_t>(128 + 100 * std::sin(x * 0.2) * std::cos(y * 0.15));
      grey[y * 97 + x] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
    }
  vornTestWriteJpeg(dir + "/colour.jpg", rgb.data(), 97, 61, 3, 95);
  // One channel goes in, but decodeJpeg copies three bytes per pixel, so both decoders have to
  // expand grey to RGB.
  vornTestWriteJpeg(dir + "/grey.jpg", grey.data(), 97, 61, 1, 95);
  vornTestWriteJpeg(dir + "/progressive.jpg", rgb.data(), 97, 61, 3, 95, true);
  const uint8_t one[3] = {255, 128, 64};
  vornTestWriteFlatJpeg(dir + "/one.jpg", 1, 1, 3, one);
  for (const char* name : {"colour.jpg", "grey.jpg", "progressive.jpg", "one.jpg"}) {
    std::string path = dir + "/" + name;
    std::vector<uint8_t> a, b;
    int aw = 0, ah = 0, bw = 0, bh = 0;
    ASSERT_EQ(decodeJpeg(vornLoadJpegLibjpeg, path, &a, &aw, &ah), "") << name;
    ASSERT_EQ(decodeJpeg(vornLoadJpegStb, path, &b, &bw, &bh), "") << name;
    ASSERT_EQ(aw, bw) << name;
    // Equal sides make a and b equally long, which the loop below relies on.
    ASSERT_EQ(ah, bh) << name;
    double sum = 0;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      int d = std::abs(a[i] - b[i]);
      worst = std::max(worst, d);
      sum += d;
    }
    // Different inverse DCTs and chroma upsampling: a few levels at edges, under one on average.
    EXPECT_LE(worst, 12) << name;
    // The mean is over bytes, not pixels: 97 x 61 x 3 is 17751 bytes, so the differences must add
    // up to less than that. For the single pixel they may add up to 2 at most.
    EXPECT_LT(sum / a.size(), 1.0) << name;
  }
}

// ---- command lines ----------------------------------------------------------------------------

namespace {
// How the C runtime splits a command line into arguments (outside the program name).
std::vector<std::string> splitLikeCRuntime(const std::string& line) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Blanks at the end of the line do not start another argument.
    if (i == line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      // Backslashes are counted before anything is written, because their meaning depends on
      // whether a quote follows the run.
      size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') {
        ++backslashes;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        // Before a quote, each pair of backslashes stands for one, and an odd one left over makes
        // the quote literal. Three and a quote give one backslash and a quote character; two and a
        // quote give one backslash and open or close the quoted part.
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2) {
          arg.push_back('"');
        } else {
          // The quote itself adds nothing to the argument, but it has started one: a bare pair of
          // quotes reaches the push below as an empty argument.
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(backslashes, '\\');
        // The condition is tested again because the run of backslashes may have ended at the end
        // of the line or at an unquoted blank, which must not be added.
        if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) arg.push_back(line[i++]);
      }
    }
    args.push_back(arg);
  }
  return args;
}
}  // namespace

TEST(PortableCommandLine, QuotesAsTheCRuntimeReadsBack) {
  struct Case {
    const char* argument;
    const char* quoted;
  } cases[] = {
      {"ffmpeg", "ffmpeg"},
      {"pipe:0", "pipe:0"},
      {"C:\\out\\video.mp4", "C:\\out\\video.mp4"},  // backslashes alone stay as they are
      {"", "\"\""},
      {"my video.mp4", "\"my video.mp4\""},
      {"C:\\My Videos\\", "\"C:\\My Videos\\\\\""},  // before the closing quote: doubled
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},  // a backslash before a quote: doubled, then the quote escaped
      {"pad=ceil(iw/2)*2:ceil(ih/2)*2", "pad=ceil(iw/2)*2:ceil(ih/2)*2"},
  };
  std::vector<const char*> argv;
  for (const Case& c : cases) {
    EXPECT_EQ(vornQuoteArgument(c.argument), c.quoted) << c.argument;
    argv.push_back(c.argument);
  }
  // The list ends with a null pointer, as argv does, hence the size less one below.
  argv.push_back(nullptr);
  std::vector<std::string> back = splitLikeCRuntime(vornCommandLine(argv.data()));
  // An empty argument lost in quoting, or one split at its space, shows up here as a wrong count
  // before the loop indexes both lists.
  ASSERT_EQ(back.size(), argv.size() - 1);
  for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], argv[i]);
}
