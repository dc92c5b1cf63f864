/*
 * Checks the command line from text to effect: the parsers of single values, whole argument lists
 * read into vornOptions, the choices then copied to the shell's globals, and the data folder.
 * vornOptions and those globals belong to the process, so the tests share them, and a test parses
 * its own arguments before it reads a result. Applying the choices comes after parsing, since it
 * works from what the parser stored. Argument lists that end the program run inside EXPECT_EXIT,
 * whose child process takes the exit and keeps its changes to itself.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "shell/options.h"
#include "shell/shell.h"

// The list is taken by value, so the insertion touches only this copy. The array ends with the
// call, while the strings, being literals, live on. No null pointer follows the last argument as
// it does in main's argv, so the parser has to go by the count.
static void parse(std::vector<const char*> args) {
  // Slot 0 is the program's name, as in main. Without it the first option would stand there and
  // not be read as an option.
  args.insert(args.begin(), "vorn");
  vornParseOptions(static_cast<int>(args.size()), args.data());
}

// The whole text has to match: digits, one x of either case, digits. Each side runs from 1 to
// 32767, so 32768 is refused, and so is a number of twenty digits that would overflow an int.
TEST(Options, SizeParsing) {
  struct Case {
    const char* text;
    bool ok;
    int width, height;
  } cases[] = {
      {"640x480", true, 640, 480}, {"1024X768", true, 1024, 768}, {"1x1", true, 1, 1},
      {"32767x32767", true, 32767, 32767}, {"32768x480", false, 0, 0}, {"0x480", false, 0, 0},
      {"640x", false, 0, 0}, {"x480", false, 0, 0}, {"640*480", false, 0, 0},
      {"640x480x32", false, 0, 0}, {"-640x480", false, 0, 0}, {" 640x480", false, 0, 0},
      {"640 x 480", false, 0, 0}, {"99999999999999999999x1", false, 0, 0}, {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    // -1 is no valid size, so a parser that reports success without writing a side is caught.
    // After a refusal the two values are not looked at.
    int w = -1, h = -1;
    EXPECT_EQ(vornParseSize(c.text, &w, &h), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(w, c.width) << c.text;
      EXPECT_EQ(h, c.height) << c.text;
    }
  }
}

TEST(Options, AspectAndViewFraction) {
  // The fraction is the aspect divided by 16:9: 1.6 / 1.7777778 gives 0.9 and 1.3333334 /
  // 1.7777778 gives 0.75. The comparison is exact, and 0.90000004f is the float just above 0.9f,
  // so even a change in rounding shows here.
  struct Case {
    const char* text;
    float aspect, fraction;
  } cases[] = {
      {"4:3", 1.3333334f, 0.75f}, {"16:10", 1.6f, 0.90000004f}, {"16:9", 1.7777778f, 1.0f}};
  for (const Case& c : cases) {
    float aspect = 0;
    ASSERT_TRUE(vornParseAspect(c.text, &aspect)) << c.text;
    EXPECT_EQ(aspect, c.aspect) << c.text;
    EXPECT_EQ(vornViewFractionFor(aspect), c.fraction) << c.text;
  }
  float aspect = 0;
  for (const char* bad : {"4/3", "5:4", "16:9 ", ""}) EXPECT_FALSE(vornParseAspect(bad, &aspect));
}

TEST(Options, SongPositionParsing) {
  // A closing p sets patterns and leaves the number as it is. The C library's strtod would accept
  // "nan", "inf" and a leading space, so these rows hold the parser to stricter rules than that.
  struct Case {
    const char* text;
    bool ok;
    double value;
    bool patterns;
  } cases[] = {
      {"12.5", true, 12.5, false}, {"0", true, 0, false},    {"2p", true, 2, true},
      {"1.25p", true, 1.25, true}, {"-1", false, 0, false},  {"2pp", false, 0, false},
      {"p", false, 0, false},      {"2s", false, 0, false},  {"nan", false, 0, false},
      {"inf", false, 0, false},    {"", false, 0, false},    {" 2", false, 0, false},
  };
  for (const Case& c : cases) {
    VornSongPosition position;
    EXPECT_EQ(vornParseSongPosition(c.text, &position), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(position.value, c.value) << c.text;
      EXPECT_EQ(position.patterns, c.patterns) << c.text;
    }
  }
}

TEST(Options, CommandLineFillsTheOptions) {
  parse({});
  EXPECT_FALSE(vornOptions.noDialog);
  EXPECT_FALSE(vornOptions.windowed);
  EXPECT_EQ(vornOptions.modeWidth, 640);
  EXPECT_EQ(vornOptions.modeHeight, 480);
  EXPECT_EQ(vornOptions.aspect, 4.0f / 3.0f);
  EXPECT_FALSE(vornOptions.loop || vornOptions.noFsaa || vornOptions.noVsync ||
               vornOptions.startGiven || vornOptions.fsaa || vornOptions.noSound);

  parse({"--no-dialog", "--windowed", "--mode", "800x600", "--aspect", "16:10", "--loop",
         "--no-fsaa", "--no-vsync", "--data", "/tmp/d", "--start", "2p"});
  EXPECT_TRUE(vornOptions.noDialog && vornOptions.windowed && vornOptions.loop &&
              vornOptions.noFsaa && vornOptions.noVsync && vornOptions.startGiven);
  EXPECT_EQ(vornOptions.modeWidth, 800);
  EXPECT_EQ(vornOptions.modeHeight, 600);
  EXPECT_EQ(vornOptions.aspect, 1.6f);
  EXPECT_EQ(vornOptions.dataDir, "/tmp/d");
  EXPECT_TRUE(vornOptions.start.patterns);
  EXPECT_FALSE(vornOptions.fsaa || vornOptions.noSound);
  parse({"--fsaa", "--no-sound"});
  // The parse before this one set noFsaa; finding it clear shows that each parse starts again from
  // the defaults.
  EXPECT_TRUE(vornOptions.fsaa && vornOptions.noSound && !vornOptions.noFsaa);
  // --gentle sets the production's choice (and the dialog's starting tick); parsing without it
  // clears it again.
  EXPECT_FALSE(vornOptions.gentle);
  // fewerFlashes is a global outside vornOptions, yet parsing alone sets it, with no call to
  // vornApplyCommandLineChoices.
  EXPECT_EQ(fewerFlashes, 0);
  parse({"--gentle", "--capture", "o/"});
  EXPECT_TRUE(vornOptions.gentle);
  EXPECT_EQ(fewerFlashes, 1);
  parse({});
  EXPECT_EQ(fewerFlashes, 0);

  parse({"--frame", "12.5", "--out", "f.png", "--size", "320x180", "--fps", "30", "--duration",
         "4", "--capture", "o/", "--contact-sheet", "s.png", "--timedemo"});
  EXPECT_TRUE(vornOptions.frameGiven && vornOptions.sizeGiven && vornOptions.durationGiven &&
              vornOptions.timedemo);
  EXPECT_EQ(vornOptions.frame.value, 12.5);
  EXPECT_EQ(vornOptions.out, "f.png");
  // Both sides are checked in one number, 3200180; the factor 10000 keeps them apart as long as
  // the height stays below it.
  EXPECT_EQ(vornOptions.sizeWidth * 10000 + vornOptions.sizeHeight, 320 * 10000 + 180);
  EXPECT_EQ(vornOptions.fps, 30);
  EXPECT_EQ(vornOptions.duration, 4.0);
  EXPECT_EQ(vornOptions.capture, "o/");
  EXPECT_EQ(vornOptions.contactSheet, "s.png");

  parse({"--capture", "seg", "--shard", "2/5"});
  // Index 2 of 5 packs to 2 * 100 + 5 = 205.
  EXPECT_EQ(vornOptions.shardIndex * 100 + vornOptions.shardCount, 205);
  parse({"--capture", "o.mp4", "--jobs", "3"});
  EXPECT_EQ(vornOptions.jobs, 3);
  // A count of 0 stands for no shard given; the 5 of the parse before must not linger.
  EXPECT_EQ(vornOptions.shardCount, 0);
  // --join takes the words up to the next option, the output first and then the segments in order,
  // with a trailing slash kept. --data after them is read as usual.
  parse({"--join", "o.mkv", "a", "b/", "--data", "/tmp/d"});
  EXPECT_EQ(vornOptions.join, (std::vector<std::string>{"o.mkv", "a", "b/"}));
  EXPECT_EQ(vornOptions.dataDir, "/tmp/d");
}

TEST(Options, UsageErrorsExitWithStatus2) {
  // The message is a pattern looked for in the child's stderr, so a part of the text is enough.
  // Shard indices count from 0, which makes 3/4 the last of four and 4/4 an error.
  struct Case {
    std::vector<const char*> args;
    const char* message;
  } cases[] = {
      {{"--mode", "640-480"}, "--mode"},
      {{"--windowed", "--mode", "319x240"}, "at least 320x240"},
      {{"--aspect", "5:4"}, "--aspect"},
      {{"--start", "-3"}, "--start"},
      {{"--frame", "x"}, "--frame"},
      {{"--size", "0x0"}, "--size"},
      {{"--fps", "0"}, "--fps"},
      {{"--duration", "-1"}, "--duration"},
      {{"--no-such-option"}, "no-such-option"},
      {{"--mode"}, "--mode"},
      {{"stray"}, "stray"},
      {{"--capture", "s", "--shard", "4/4"}, "not I/N"},
      {{"--capture", "s", "--shard", "-1/4"}, "not I/N"},
      {{"--capture", "s", "--shard", "1/4x"}, "not I/N"},
      {{"--shard", "1/4"}, "goes with --capture"},
      {{"--capture", "o.mp4", "--jobs", "0"}, "--jobs"},
      {{"--jobs", "2"}, "goes with --capture"},
      {{"--capture", "s", "--shard", "0/2", "--jobs", "2"}, "exclude each other"},
      {{"--join", "o.mp4"}, "at least one SEGMENT"},
      {{"--join", "o.mp4", "a", "--size", "64x64"}, "takes --size from the segments"},
      {{"--fsaa", "--no-fsaa"}, "--fsaa and --no-fsaa exclude each other"},
      {{"--join", "o.mp4", "a", "--gentle"}, "takes --gentle from the segments"},
  };
  // A parse that accepts its arguments returns instead of exiting, and that fails the row too.
  for (const Case& c : cases)
    EXPECT_EXIT(parse(c.args), testing::ExitedWithCode(2), c.message) << c.message;
}

TEST(Options, HelpListsEveryOptionAndExits0) {
  std::string file = testing::TempDir() + "vorn-help.txt";
  // EXPECT_EXIT matches only stderr, so the help goes through a file the parent can read. The
  // redirection happens in the child and leaves the test's own stdout alone. Status 3 keeps a
  // failed redirection from passing as the expected 0.
  EXPECT_EXIT(
      {
        if (!freopen(file.c_str(), "w", stdout)) std::exit(3);
        parse({"--help"});
      },
      testing::ExitedWithCode(0), "");
  FILE* f = fopen(file.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string help;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) help.append(buffer, n);
  fclose(f);
  for (const char* option :
       {"--no-dialog", "--windowed", "--mode WxH", "--aspect", "--loop", "--no-fsaa", "--fsaa",
        "--no-sound", "--no-vsync", "--gentle", "--data DIR",
        "--start T", "--frame T", "--out F", "--size WxH", "--fps N", "--capture OUT",
        "--duration S", "--contact-sheet F", "--timedemo", "--shard I/N", "--join OUT SEGMENT ...",
        "--jobs N", "--help", "--version"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
  // The warning comes first, with the words the platforms use.
  EXPECT_LT(help.find("contains flashing lights that may affect people with photosensitive"),
            help.find("Options:"));
  std::string versionFile = testing::TempDir() + "vorn-version.txt";
  EXPECT_EXIT(
      {
        if (!freopen(versionFile.c_str(), "w", stdout)) std::exit(3);
        parse({"--version"});
      },
      testing::ExitedWithCode(0), "");
  // The first line is what scripts read the version from; the licence follows it.
  f = fopen(versionFile.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string version;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) version.append(buffer, n);
  fclose(f);
  // Only the text before the first newline is compared, so the first line must hold nothing beyond
  // the name and the version.
  EXPECT_EQ(version.substr(0, version.find('\n')), std::string("vorn ") + VORN_VERSION);
  EXPECT_NE(version.find("Copyright (c) 2026 The VORN developers."), std::string::npos) << version;
  EXPECT_NE(version.find("MIT licence"), std::string::npos) << version;
}

TEST(Options, WindowChoicesReachTheGlobals) {
  // --fsaa: no display is asked what it offers (tests/gl/test_capabilities.cpp asks).
  parse({"--no-dialog", "--windowed", "--mode", "320x240", "--aspect", "16:9", "--loop", "--fsaa"});
  vornApplyCommandLineChoices();
  EXPECT_EQ(fullscreen, 0);
  EXPECT_EQ(loopMusic, 1);
  EXPECT_EQ(fsaaEnabled, 1);
  EXPECT_EQ(displayMode, -1);
  EXPECT_EQ(windowWidth * 10000 + windowHeight, 320 * 10000 + 240);
  EXPECT_EQ(displayAspect, 1.7777778f);
  EXPECT_EQ(viewFraction, 1.0f);
  // Back to the values the shell starts with.
  fullscreen = 1;
  loopMusic = 0;
  windowWidth = 640;
  windowHeight = 480;
  displayAspect = 1.2f;
  viewFraction = 0.75f;
}

TEST(Options, DataPaths) {
  parse({"--data", "/srv/vorn/"});
  // The given folder takes the place of the leading "data/", and its own trailing slash is not
  // doubled.
  EXPECT_STREQ(vornDataPath("data/lumbrix.ogg"), "/srv/vorn/lumbrix.ogg");
  const char* a = vornDataPath("data/a.jpg");
  const char* b = vornDataPath("data/b.jpg");
  EXPECT_STREQ(a, "/srv/vorn/a.jpg");  // still valid after a later call
  EXPECT_STREQ(b, "/srv/vorn/b.jpg");
  // A path that does not begin with "data/" comes back unchanged.
  EXPECT_STREQ(vornDataPath("other/x.jpg"), "other/x.jpg");

  // Without --data: ./data when it is a folder, else data/ beside the program.
  char cwd[4096];
  // The working directory belongs to the whole process, so it is kept here and restored below for
  // the tests that follow.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  std::string dir = testing::TempDir() + "vorn-data-test";
  // Clears what an earlier run left behind; the rmdir further down succeeds only on an empty
  // folder.
  ASSERT_EQ(system(("rm -rf " + dir + " && mkdir -p " + dir + "/data").c_str()), 0);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  parse({});
  EXPECT_STREQ(vornDataPath("data/x.jpg"), "data/x.jpg");
  ASSERT_EQ(rmdir("data"), 0);
  parse({});
  std::string beside = vornDataDir();
  ASSERT_EQ(chdir(cwd), 0);
  // The size check comes first because size() - 5 would wrap around on a shorter string.
  EXPECT_TRUE(beside == "data" || (beside.size() > 5 && beside.substr(beside.size() - 5) == "/data"))
      << beside;
  EXPECT_NE(beside.rfind('/'), 0u);
}

// With no mode the dialog would list (the offscreen driver reports one 0x0 mode), full screen
// ends as the dialog does.
TEST(Options, FullScreenWithoutListedModesIsFatal) {
  // If applying the choices returns, the child exits with 0 and the test fails, as 1 is expected.
  EXPECT_EXIT(
      {
        parse({"--no-dialog", "--fsaa"});  // (--fsaa: the display is not asked what it offers)
        vornApplyCommandLineChoices();
        std::exit(0);
      },
      testing::ExitedWithCode(1), "Could not find any suitable display modes");
}
