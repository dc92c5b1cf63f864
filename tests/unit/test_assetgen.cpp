// The content generator: the pictures' contracts (sizes, pairs, black where they are added, the
// dust sprite's alpha profile through JPEG), the synthesizer's loudness and limiter, the song's
// form, and the files of data/ as the build wrote them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "image.h"
#include "pictures.h"
#include "song.h"
#include "synth.h"

namespace {
bool isPow2(int n) { return n > 0 && (n & (n - 1)) == 0; }

std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return bytes;
}

struct Decoded {
  std::vector<uint8_t> rgb;
  int width = 0, height = 0, components = 0;
};
Decoded roundTrip(const Image& img, int quality) {
  Decoded d;
  EXPECT_TRUE(decodeJpeg(encodeJpeg(toBytes(img), img.width, img.height, quality), &d.rgb, &d.width,
                         &d.height, &d.components));
  return d;
}
// The name comes as a plain pointer: a std::string parameter would be a temporary at every call,
// and GCC 14 then takes the returned reference for one into it (-Wdangling-reference).
const PictureSpec& spec(const char* file) {
  for (const PictureSpec& s : pictureSpecs)
    if (std::strcmp(file, s.file) == 0) return s;
  ADD_FAILURE() << "no picture " << file;
  return pictureSpecs[0];
}
float radius(int x, int y, int size) {
  float dx = x + 0.5f - size * 0.5f, dy = y + 0.5f - size * 0.5f;
  return std::sqrt(dx * dx + dy * dy) / size;
}
}  // namespace

TEST(AssetDust, AlphaProfileHasASolidCoreAFaintHaloAndNothingBeyond) {
  for (float r = 0.0f; r <= 0.10f; r += 0.005f) EXPECT_EQ(dustAlphaProfile(r), 255.0f) << r;
  float previous = 255.0f;
  for (float r = 0.0f; r < 0.75f; r += 0.001f) {
    float a = dustAlphaProfile(r);
    EXPECT_LE(a, previous + 1e-4f) << "alpha must fall monotonically, r = " << r;
    if (r >= 0.13f) {
      EXPECT_LE(a, 38.0f) << r;
    }
    if (r >= 0.45f) {
      EXPECT_EQ(a, 0.0f) << r;
    }
    previous = a;
  }
  EXPECT_GT(dustAlphaProfile(0.2f), 5.0f) << "the halo is faint, not absent";
}

TEST(AssetDust, PairSurvivesJpegWithExactZerosAndModestMeanAndColour) {
  const PictureSpec& a = spec("dustalpha2.jpg");
  const PictureSpec& c = spec("dustcolor.jpg");
  Decoded alpha = roundTrip(a.make(), a.quality);
  Decoded colour = roundTrip(c.make(), c.quality);
  ASSERT_EQ(alpha.width, 256);
  ASSERT_EQ(alpha.height, 256);
  ASSERT_EQ(colour.width, 256);
  ASSERT_EQ(colour.height, 256);
  double sum = 0.0;
  int nonZeroOutside = 0, weakCore = 0, brightColour = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      size_t i = (static_cast<size_t>(y) * 256 + x) * 3;
      int red = alpha.rgb[i];
      sum += red / 255.0;
      float r = radius(x, y, 256);
      if (r >= 0.45f && red != 0) ++nonZeroOutside;
      if (r <= 0.09f && red < 250) ++weakCore;
      for (int k = 0; k < 3; ++k)
        if (colour.rgb[i + k] > 216) ++brightColour;
    }
  EXPECT_EQ(nonZeroOutside, 0) << "the particle pass keeps every fragment with alpha above 0";
  EXPECT_EQ(weakCore, 0);
  EXPECT_EQ(brightColour, 0) << "no colour channel above 216";
  double mean = sum / (256.0 * 256.0);
  EXPECT_GE(mean, 0.05);
  EXPECT_LE(mean, 0.07);
}

TEST(AssetPictures, SizesArePowersOfTwoAndAtlasPairsMatch) {
  std::map<std::string, std::pair<int, int>> sizes;
  for (const PictureSpec& s : pictureSpecs) {
    Image img = s.make();
    EXPECT_TRUE(isPow2(img.width) && isPow2(img.height)) << s.file;
    sizes[s.file] = {img.width, img.height};
  }
  EXPECT_EQ(sizes.size(), 17u);
  for (const char* f : {"quen_04c.jpg", "quen_05a.jpg", "dustcolor.jpg", "dustalpha2.jpg"})
    EXPECT_EQ(sizes[f], std::make_pair(256, 256)) << f;
}

TEST(AssetPictures, AddedPicturesAreBlackAtTheirBorders) {
  // The title is shown clamped (its border stretches to the view's edge); the spiral turns and
  // repeats; slides are flashed additively. A lit border would show as a frame or a seam.
  for (const char* f : {"title.jpg", "spiral2.jpg", "b1.jpg", "b2.jpg", "b3.jpg", "b4.jpg", "b5.jpg", "b6.jpg"}) {
    const PictureSpec& s = spec(f);
    Decoded d = roundTrip(s.make(), s.quality);
    int lit = 0;
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x) {
        if (x > 1 && y > 1 && x < d.width - 2 && y < d.height - 2) continue;
        size_t i = (static_cast<size_t>(y) * d.width + x) * 3;
        if (d.rgb[i] > 2 || d.rgb[i + 1] > 2 || d.rgb[i + 2] > 2) ++lit;
      }
    EXPECT_EQ(lit, 0) << f;
  }
  // The spiral fades to black well inside its edges: nothing beyond 0.42 of its width.
  Image spiral = makeSpiral();
  for (int y = 0; y < spiral.height; ++y)
    for (int x = 0; x < spiral.width; ++x)
      if (radius(x, y, spiral.width) > 0.42f) {
        ASSERT_LT(spiral.at(x, y)[0], 0.5f / 255.0f) << x << "," << y;
      }
}

TEST(AssetPictures, TubeAndShellTexturesAreSeamless) {
  // Across the wrap the step between the last and the first column (row) must look like any
  // other step between neighbours.
  struct Case {
    const char* name;
    Image (*make)();
    bool vertical;
  } cases[] = {{"corona", makeCorona, true}, {"magflow", makeMagflow, true}, {"dustdiskm", makeDustDisk, false}};
  for (const Case& c : cases) {
    Image img = c.make();
    auto step = [&](int x0, int y0, int x1, int y1) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += std::fabs(img.at(x0, y0)[k] - img.at(x1, y1)[k]);
      return s;
    };
    // Mean step between neighbouring columns (rows) over the whole picture, against the step
    // across the wrap.
    double seamU = 0.0, innerU = 0.0;
    for (int y = 0; y < img.height; ++y) {
      seamU += step(img.width - 1, y, 0, y);
      for (int x = 0; x + 1 < img.width; ++x) innerU += step(x, y, x + 1, y) / (img.width - 1);
    }
    EXPECT_LT(seamU, innerU * 2.0) << c.name << ": seam around u";
    if (c.vertical) {
      double seamV = 0.0, innerV = 0.0;
      for (int x = 0; x < img.width; ++x) {
        seamV += step(x, img.height - 1, x, 0);
        for (int y = 0; y + 1 < img.height; ++y) innerV += step(x, y, x, y + 1) / (img.height - 1);
      }
      EXPECT_LT(seamV, innerV * 2.0) << c.name << ": seam around v";
    }
  }
}

TEST(AssetSynth, LoudnessOfAFullScaleSineAndTheLimiterCeiling) {
  const int frames = 44100 * 3;
  std::vector<float> s(frames * 2);
  for (int i = 0; i < frames; ++i) s[2 * i] = s[2 * i + 1] = 0.5f * std::sin(2.0 * M_PI * 997.0 * i / 44100.0);
  // A 997 Hz sine at full scale in one channel reads -3.01 LUFS; at half scale in both, -6.02.
  EXPECT_NEAR(integratedLoudness(s, 44100.0f), -6.02, 0.1);
  // Peaks of 0.9 against a ceiling of 0.5: nothing leaves above it, quiet parts pass untouched.
  for (int i = 0; i < frames; ++i) s[2 * i] = s[2 * i + 1] = (i == 1000 || i == 1003 ? 0.9f : 0.1f) * (i % 2 ? 1.0f : -1.0f);
  std::vector<float> limited = s;
  limitStereo(&limited, 0.5f, 64, 0.05f);
  float peak = 0.0f;
  for (float v : limited) peak = std::max(peak, std::fabs(v));
  EXPECT_LE(peak, 0.5f);
  EXPECT_GT(peak, 0.45f);
  EXPECT_FLOAT_EQ(limited[2 * 900], s[2 * 900]) << "before the look-ahead the gain is 1";
  EXPECT_NEAR(limited[2 * 60000], s[2 * 60000], 1e-5) << "a second later the gain is back to 1";
}

TEST(AssetSong, KickPlaysOnEveryBeatExactlyWhereTheFormHasOne) {
  const double spb = songSamplesPerStep() * 4.0;  // samples per beat
  std::vector<int64_t> kicks = songKickStarts();
  std::vector<bool> hasKick(songPatterns * 16, false);
  for (int64_t k : kicks) {
    double beat = k / spb;
    ASSERT_LE(std::fabs(k - std::round(beat) * spb), 0.5 + 1e-9) << "kicks sit on the beat's sample";
    hasKick[static_cast<size_t>(std::llround(beat))] = true;
  }
  for (int beat = 0; beat < songPatterns * 16; ++beat) {
    double t = beat / 16.0;
    bool expected = t < 4.0;  // the intro's pulse on every beat
    for (int s = 0; s < songSectionCount; ++s)
      if (t >= songSections[s].from && t < songSections[s].to && songSections[s].kick) expected = true;
    EXPECT_EQ(hasKick[beat], expected) << "beat " << beat << " (pattern " << t << ")";
  }
  EXPECT_EQ(songFrames(), 11072492) << "34 patterns of 16 beats at 130 BPM";
}

TEST(AssetData, EveryFileOfTheBuildDecodes) {
  const std::string dir = std::string(VORN_SOURCE_DIR) + "/data/";
  std::map<std::string, std::pair<int, int>> sizes;
  for (const PictureSpec& s : pictureSpecs) {
    Decoded d;
    std::vector<uint8_t> bytes = readFile(dir + s.file);
    ASSERT_FALSE(bytes.empty()) << dir + s.file << " missing (the data target writes it)";
    ASSERT_TRUE(decodeJpeg(bytes, &d.rgb, &d.width, &d.height, &d.components)) << s.file;
    EXPECT_EQ(d.components, 3) << s.file << " must be a colour JPEG";
    EXPECT_TRUE(isPow2(d.width) && isPow2(d.height)) << s.file;
    sizes[s.file] = {d.width, d.height};
    if (std::string(s.file) == "dustalpha2.jpg")
      for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
          if (radius(x, y, d.width) >= 0.45f) {
            ASSERT_EQ(d.rgb[(static_cast<size_t>(y) * d.width + x) * 3], 0);
          }
  }
  EXPECT_EQ(sizes["quen_04c.jpg"], sizes["quen_05a.jpg"]);
  EXPECT_EQ(sizes["dustcolor.jpg"], sizes["dustalpha2.jpg"]);
  std::vector<uint8_t> ogg = readFile(dir + songFileName);
  ASSERT_GT(ogg.size(), 1000u);
  EXPECT_EQ(std::string(ogg.begin(), ogg.begin() + 4), "OggS");
}
