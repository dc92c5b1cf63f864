// The setup dialog's logic: which modes are listed and how, what is preselected, the keyboard,
// and what "Run" hands on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/dialog.h"

namespace {

// Arguments go straight into PlatformMode's leading fields, so their order matters. `index` is the
// mode number the dialog stores as an entry's `data`. Descriptions of the desktop's current mode
// use -1, since they are not members of the list.
PlatformMode mode(int index, int w, int h, int bpp, int hz) { return PlatformMode{index, w, h, bpp, hz}; }

// A null return from vornDialogInit means success, any other value is the failure text. The check
// is an EXPECT because gtest's fatal ASSERT macros need a function returning void. Callers pass
// temporary lists and go on using the state afterwards, so the state must not depend on the list
// staying alive.
DialogState initialised(const std::vector<PlatformMode>& modes, const char* name = "Screen 0",
                        const PlatformMode* desktop = nullptr) {
  DialogState s;
  EXPECT_EQ(vornDialogInit(&s, modes.data(), static_cast<int>(modes.size()), name, desktop),
            nullptr);
  return s;
}

// The `{}` zeroes `control` and `item`, so a key press carries no leftover click target. Which
// control a key acts on is decided by the state's focus.
PlatformDialogInput key(PlatformDialogKey k) {
  PlatformDialogInput in{};
  in.isKey = true;
  in.key = k;
  return in;
}

// `item` is an entry's position in a list, not a mode number, and -1 stands for a click below the
// entries. For boxes and buttons the default 0 is passed along unused by these tests.
PlatformDialogInput clickOn(PlatformDialogControl c, int item = 0) {
  PlatformDialogInput in{};
  in.isKey = false;
  in.control = c;
  in.item = item;
  return in;
}

// `texts` and `data` run in parallel, one element per listed entry. `selected` indexes those
// entries and not `modes`: once modes are filtered out the two differ, as in the last case, where
// mode number 2 is entry 1.
struct FilterCase {
  const char* what;
  std::vector<PlatformMode> modes;
  PlatformMode desktop;            // the desktop's current mode; width 0: unknown
  std::vector<std::string> texts;  // the listed entries, in order
  std::vector<int> data;           // their mode numbers
  int selected;                    // preselected entry, -1 none
};

// The cases fix two rules. Listed modes have 32 bits and are at least 640 wide: 639x480 is dropped
// while the upright 1080x1920 stays. Preselection tries the last 640x480, then the desktop's exact
// mode, then the last mode of the desktop's size, then entry 0. A desktop at 2560x1440 and 59 Hz
// matches neither 60 nor 120 Hz exactly, so the later one, entry 1, wins. A 16-bit 800x600 desktop
// likewise lands on the 32-bit 800x600 at entry 1.
TEST(DialogModes, FilterEntryTextAndPreselection) {
  // Width 0 marks the desktop as unknown. The loop below turns it into a null pointer, which is
  // how vornDialogInit is told so.
  const PlatformMode unknown = mode(-1, 0, 0, 0, 0);
  const std::vector<FilterCase> cases = {
      {"two 640x480 modes: the later one is preselected, whatever the desktop's",
       {mode(0, 640, 480, 32, 60), mode(1, 800, 600, 32, 60), mode(2, 640, 480, 32, 75)},
       mode(-1, 800, 600, 32, 60),
       {"Screen 0: 640 x 480, 32 bpp 60 Hz", "Screen 0: 800 x 600, 32 bpp 60 Hz",
        "Screen 0: 640 x 480, 32 bpp 75 Hz"},
       {0, 1, 2},
       2},
      {"no 640x480 mode: the desktop's mode is preselected, its refresh rate too",
       {mode(0, 1024, 768, 32, 75), mode(1, 1024, 768, 32, 60), mode(2, 1024, 768, 32, 85),
        mode(3, 800, 600, 32, 0)},
       mode(-1, 1024, 768, 32, 60),
       {"Screen 0: 1024 x 768, 32 bpp 75 Hz", "Screen 0: 1024 x 768, 32 bpp 60 Hz",
        "Screen 0: 1024 x 768, 32 bpp 85 Hz", "Screen 0: 800 x 600, 32 bpp 0 Hz"},
       {0, 1, 2, 3},
       1},
      {"a single-mode display of 1920x1080: listed and preselected",
       {mode(0, 1920, 1080, 32, 60)},
       mode(-1, 1920, 1080, 32, 60),
       {"Screen 0: 1920 x 1080, 32 bpp 60 Hz"},
       {0},
       0},
      {"a single-mode display of 2560x1440 with the desktop unknown: the first listed mode",
       {mode(0, 2560, 1440, 32, 144)},
       unknown,
       {"Screen 0: 2560 x 1440, 32 bpp 144 Hz"},
       {0},
       0},
      {"the desktop's size at another rate: the last mode of that size",
       {mode(0, 2560, 1440, 32, 60), mode(1, 2560, 1440, 32, 120), mode(2, 1280, 720, 32, 60)},
       mode(-1, 2560, 1440, 32, 59),
       {"Screen 0: 2560 x 1440, 32 bpp 60 Hz", "Screen 0: 2560 x 1440, 32 bpp 120 Hz",
        "Screen 0: 1280 x 720, 32 bpp 60 Hz"},
       {0, 1, 2},
       1},
      {"too narrow, 16 and 24 bits are left out, tall modes listed; mode numbers kept",
       {mode(0, 1280, 1024, 32, 60), mode(1, 639, 480, 32, 60), mode(2, 640, 480, 16, 60),
        mode(3, 640, 480, 24, 60), mode(4, 1024, 768, 32, 60), mode(5, 640, 769, 32, 60),
        mode(6, 640, 768, 32, 85), mode(7, 1080, 1920, 32, 60)},
       mode(-1, 1280, 1024, 32, 60),
       {"Screen 0: 1280 x 1024, 32 bpp 60 Hz", "Screen 0: 1024 x 768, 32 bpp 60 Hz",
        "Screen 0: 640 x 769, 32 bpp 60 Hz", "Screen 0: 640 x 768, 32 bpp 85 Hz",
        "Screen 0: 1080 x 1920, 32 bpp 60 Hz"},
       {0, 4, 5, 6, 7},
       0},
      {"the desktop's mode is not listed (16 bits): the first listed mode",
       {mode(0, 800, 600, 16, 60), mode(1, 1024, 768, 32, 60), mode(2, 800, 600, 32, 60)},
       mode(-1, 800, 600, 16, 60),
       {"Screen 0: 1024 x 768, 32 bpp 60 Hz", "Screen 0: 800 x 600, 32 bpp 60 Hz"},
       {1, 2},
       1},
      {"a 640x480 mode listed after others is selected by its entry, not its mode number",
       {mode(0, 320, 200, 32, 70), mode(1, 1024, 768, 32, 60), mode(2, 640, 480, 32, 60)},
       mode(-1, 1024, 768, 32, 60),
       {"Screen 0: 1024 x 768, 32 bpp 60 Hz", "Screen 0: 640 x 480, 32 bpp 60 Hz"},
       {1, 2},
       1},
  };
  for (const FilterCase& c : cases) {
    // Adds the case's description to each failure in this round, including one raised inside
    // initialised().
    SCOPED_TRACE(c.what);
    DialogState s = initialised(c.modes, "Screen 0", c.desktop.width ? &c.desktop : nullptr);
    // Fatal on purpose: the loop below indexes `s.modes` up to the expected count, so a shorter
    // list would be read past its end.
    ASSERT_EQ(s.modes.size(), c.texts.size());
    for (size_t i = 0; i < c.texts.size(); ++i) {
      EXPECT_EQ(std::string(s.modes[i].text), c.texts[i]);
      EXPECT_EQ(s.modes[i].data, c.data[i]);
    }
    EXPECT_EQ(s.modeSelected, c.selected);
  }
}

// A Wayland output as SDL lists it: its own size first, then the sizes the compositor shows by
// stretching them to the whole output.
TEST(DialogModes, AWaylandOutputItsOwnSizeThenScaledSizes) {
  struct Size {
    int w, h;
  };
  struct Case {
    const char* what;
    Size output;                     // listed first, as mode 0, then the scaled sizes in order
    std::vector<Size> scaled;
    std::vector<std::string> texts;  // the listed entries, in order
    int selected, aspect;  // entries preselected: the mode, the aspect (the output's shape)
    PlatformMode outputMode() const { return mode(-1, output.w, output.h, 32, 60); }
    // Builds the list in the order the dialog receives it. The size is read before the push, so
    // the first scaled mode gets number 1, the next 2, and a mode's number equals its position.
    std::vector<PlatformMode> modes() const {
      std::vector<PlatformMode> list = {mode(0, output.w, output.h, 32, 60)};
      for (const Size& z : scaled) {
        list.push_back(mode(static_cast<int>(list.size()), z.w, z.h, 32, 60));
        // mode() has no parameter for this flag, so it is set on the copy already in the list. It
        // is what makes the entry text end in "scaled full screen".
        list.back().scaled = true;
      }
      return list;
    }
  };
  // Both endings assume the 32 bits and 60 Hz that the two builders above give each mode. The
  // 512x384 mode of the first case has no text because it is narrower than 640, so five modes give
  // four entries.
  const std::string own = ", 32 bpp 60 Hz", stretched = ", 32 bpp 60 Hz, scaled full screen";
  const std::vector<Case> cases = {
      {"a 16:9 output: 640x480 stretched to it is seen at 16:9", {1920, 1080},
       {{1280, 1024}, {800, 600}, {640, 480}, {512, 384}},
       {"W: 1920 x 1080" + own, "W: 1280 x 1024" + stretched, "W: 800 x 600" + stretched,
        "W: 640 x 480" + stretched},
       3, 2},
      {"a 5:4 output: the nearest entry to its shape, 4:3", {1280, 1024}, {{800, 600}, {640, 480}},
       {"W: 1280 x 1024" + own, "W: 800 x 600" + stretched, "W: 640 x 480" + stretched}, 2, 0},
      {"a 16:10 output with no 640x480: its own size", {1680, 1050}, {{1280, 800}, {840, 525}},
       {"W: 1680 x 1050" + own, "W: 1280 x 800" + stretched, "W: 840 x 525" + stretched}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PlatformMode output = c.outputMode();
    DialogState s = initialised(c.modes(), "W", &output);
    ASSERT_EQ(s.modes.size(), c.texts.size());
    for (size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(std::string(s.modes[i].text), c.texts[i]);
    EXPECT_EQ(s.modeSelected, c.selected);
    EXPECT_EQ(s.aspectSelected, c.aspect);
  }
  // A window of a scaled size is a window like any other: its own shape.
  const PlatformMode output = cases[0].outputMode();
  DialogState s = initialised(cases[0].modes(), "W", &output);
  // The preselected entry is the scaled 640x480. Unticking full screen makes it a window of its
  // own shape, 4:3, entry 0; ticking it again brings back the stretched picture and with it entry
  // 2.
  vornDialogInput(&s, clickOn(dialogFullscrBox));
  EXPECT_EQ(s.aspectSelected, 0);
  vornDialogInput(&s, clickOn(dialogFullscrBox));
  EXPECT_EQ(s.aspectSelected, 2);
}

// Calls vornDialogInit directly, since initialised() expects success. The failure comes back as
// text for the caller to show. An empty list has to give the same message, and its data() may be
// null, so the count of 0 must be honoured before the pointer is read.
TEST(DialogModes, NoSuitableModeIsReported) {
  const std::vector<std::vector<PlatformMode>> lists = {
      {mode(0, 640, 480, 16, 60), mode(1, 1024, 768, 16, 60)},  // only 16-bit modes
      {mode(0, 320, 240, 32, 60), mode(1, 639, 2000, 32, 60)},  // none 640 wide
      {mode(0, 0, 0, 32, 0)},  // the offscreen driver's one mode
      {},
  };
  for (const auto& modes : lists) {
    DialogState s;
    const char* failure = vornDialogInit(&s, modes.data(), static_cast<int>(modes.size()), "X", nullptr);
    ASSERT_NE(failure, nullptr);
    EXPECT_STREQ(failure, "Could not find any suitable display modes");
  }
}

// 1023 is the highest accepted mode number. One number above it fails the whole call, even though
// the first mode of the list is perfectly usable, so an entry is not quietly left out. The second
// call reuses a state that was already filled.
TEST(DialogModes, ModeNumbersAbove1023AreRefused) {
  std::vector<PlatformMode> modes = {mode(1023, 640, 480, 32, 60)};
  DialogState s = initialised(modes);
  EXPECT_EQ(s.modes[0].data, 1023);
  modes.push_back(mode(1024, 800, 600, 32, 60));
  EXPECT_STREQ(vornDialogInit(&s, modes.data(), 2, "X", nullptr), "Error 7661");
}

// An entry's text holds at most 255 characters plus the terminator. The name comes first in the
// text, so with 400 characters the size, depth and rate are cut away entirely and only the start
// of the name remains.
TEST(DialogModes, LongDisplayNamesAreCutNotOverrun) {
  std::string name(400, 'n');
  std::vector<PlatformMode> modes = {mode(0, 640, 480, 32, 60)};
  DialogState s = initialised(modes, name.c_str());
  EXPECT_EQ(std::strlen(s.modes[0].text), 255u);
  EXPECT_EQ(std::string(s.modes[0].text), name.substr(0, 255));
}

// The start state the other tests build on. Each aspect entry's `data` equals its position, 0 to
// 2, and the focus begins on the mode list, which is where the Tab counts in the keyboard tests
// start from.
TEST(DialogStart, TicksAspectsAndFocus) {
  DialogState s = initialised({mode(0, 640, 480, 32, 60)});
  EXPECT_EQ(s.fullscrTicked, 1);
  EXPECT_EQ(s.loopTicked, 0);
  EXPECT_EQ(s.fsaaTicked, 1);
  ASSERT_EQ(s.aspects.size(), 3u);
  const char* texts[] = {"4:3", "16:10", "16:9"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(s.aspects[i].text, texts[i]);
    EXPECT_EQ(s.aspects[i].data, i);
  }
  EXPECT_EQ(s.aspectSelected, 0);
  EXPECT_EQ(s.focus, dialogModeList);
}

// A display without the 4-sample format: the box starts unticked under its note, Run hands on no
// antialiasing, and the viewer can still tick it (the display's fatal error is then theirs).
TEST(DialogStart, WithoutMultisamplingFsaaStartsUntickedWithANote) {
  DialogState offered = initialised({mode(0, 640, 480, 32, 60)});
  EXPECT_EQ(offered.note, nullptr);
  DialogState s = initialised({mode(0, 640, 480, 32, 60)});
  // Comes after the initialisation, which ticks FSAA and leaves the note null. `offered` above is
  // the comparison that shows the note is absent without this call.
  vornDialogWithoutMultisample(&s);
  EXPECT_EQ(s.fsaaTicked, 0);
  ASSERT_NE(s.note, nullptr);
  EXPECT_NE(std::string(s.note).find("FSAA is off"), std::string::npos) << s.note;
  EXPECT_EQ(s.fullscrTicked, 1) << "only FSAA changes";
  EXPECT_EQ(s.modeSelected, 0);
  DialogResult r{};
  ASSERT_EQ(vornDialogResult(s, &r), nullptr);
  EXPECT_EQ(r.fsaaEnabled, 0);
  // The box still works as an ordinary toggle after the note appears, so this click ticks it and
  // the same DialogResult, filled again, now reports antialiasing.
  vornDialogInput(&s, clickOn(dialogFsaaBox));
  ASSERT_EQ(vornDialogResult(s, &r), nullptr);
  EXPECT_EQ(r.fsaaEnabled, 1);
}

// "Fewer flashes" starts unticked (the shell ticks it for --gentle), and a click or Space on it
// toggles what Run hands on, touching no other choice.
TEST(DialogStart, FewerFlashesToggles) {
  DialogState s = initialised({mode(0, 640, 480, 32, 60)});
  EXPECT_EQ(s.gentleTicked, 0);
  DialogResult r{};
  ASSERT_EQ(vornDialogResult(s, &r), nullptr);
  EXPECT_EQ(r.fewerFlashes, 0);
  vornDialogInput(&s, clickOn(dialogGentleBox));
  ASSERT_EQ(vornDialogResult(s, &r), nullptr);
  EXPECT_EQ(r.fewerFlashes, 1);
  EXPECT_EQ(r.fullscreen, 1);
  EXPECT_EQ(r.loopMusic, 0);
  EXPECT_EQ(r.fsaaEnabled, 1);
  EXPECT_EQ(s.focus, dialogGentleBox);
  // Space acts on the focused control. The click above moved the focus to this box, so the key
  // unticks what the click ticked; without that click it would reach the mode list and change
  // nothing.
  vornDialogInput(&s, key(dialogKeySpace));
  ASSERT_EQ(vornDialogResult(s, &r), nullptr);
  EXPECT_EQ(r.fewerFlashes, 0);
  EXPECT_NE(std::string(vornFlashWarning).find("flashing lights that may affect people with "
                                               "photosensitive epilepsy"),
            std::string::npos);
}

// Entries 0, 1 and 2 stand for 1.33, 1.6 and 1.78. Shapes beyond either end take the end entry:
// 500x500 and the upright 1080x1920 give 0, 2560x1080 at 2.37 gives 2. 1366x768 is not exactly
// 16:9 but lies closest to it.
TEST(DialogAspect, NearestEntryToAShape) {
  struct Case {
    int w, h, entry;
  } cases[] = {{640, 480, 0},  {1280, 720, 2},  {1280, 800, 1}, {160, 90, 2},
               {500, 500, 0},  {1920, 800, 2},  {1440, 900, 1}, {1024, 768, 0},
               {2560, 1080, 2}, {1080, 1920, 0}, {1680, 1050, 1}, {1366, 768, 2}};
  for (const Case& c : cases) EXPECT_EQ(vornNearestAspect(c.w, c.h), c.entry) << c.w << "x" << c.h;
}

// Where the choice shows square pixels the picture takes the mode's own shape, so the aspect
// list shows the entry nearest it; "4:3" stays where 640x480 is preselected on a display of
// another shape, since the monitor may stretch that mode.
TEST(DialogAspect, PreselectionFollowsSquarePixelChoices) {
  struct Size {
    int w, h;
  };
  struct Case {
    const char* what;
    std::vector<Size> modes;  // 32 bpp 60 Hz, numbered in order
    Size desktop;             // 32 bpp 60 Hz; width 0: unknown
    // Handed to vornDialogInit as its last argument: true says full-screen sizes keep their own
    // shape whatever the desktop's mode is. Other calls in these tests leave the argument out.
    bool fullscreenSquare;
    int mode;    // preselected mode entry
    int aspect;  // preselected aspect entry
  };
  const std::vector<Case> cases = {
      {"640x480 on a 16:9 desktop: 4:3, the viewer says how the screen shows it",
       {{1920, 1080}, {640, 480}}, {1920, 1080}, false, 1, 0},
      {"a 1920x1080-only display: its own mode, 16:9", {{1920, 1080}}, {1920, 1080}, false, 0, 2},
      {"a 2560x1080 desktop: the nearest entry, 16:9", {{2560, 1080}}, {2560, 1080}, false, 0, 2},
      {"a 1920x1200 desktop: 16:10", {{1920, 1200}, {1280, 720}}, {1920, 1200}, false, 0, 1},
      {"an upright 1080x1920 desktop: the nearest entry, 4:3", {{1080, 1920}}, {1080, 1920}, false,
       0, 0},
      {"the desktop unknown: nothing is known to be square, 4:3", {{1920, 1080}}, {0, 0}, false, 0,
       0},
      {"the page: every full-screen size keeps its shape", {{1280, 720}, {800, 600}}, {1280, 720},
       true, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PlatformMode> modes;
    for (const Size& z : c.modes) modes.push_back(mode(static_cast<int>(modes.size()), z.w, z.h, 32, 60));
    const PlatformMode desktop = mode(-1, c.desktop.w, c.desktop.h, 32, 60);
    DialogState s;
    // The pointer is null where the case gives width 0. Then no full-screen mode is known to match
    // the desktop, and a 1920x1080 mode keeps the aspect at 4:3 even though its own shape is 16:9.
    ASSERT_EQ(vornDialogInit(&s, modes.data(), static_cast<int>(modes.size()), "X",
                             c.desktop.w ? &desktop : nullptr, c.fullscreenSquare),
              nullptr);
    EXPECT_EQ(s.modeSelected, c.mode);
    EXPECT_EQ(s.aspectSelected, c.aspect);
  }
}

// The aspect entry is recomputed when a mode or full-screen change leads to a picture known to
// have square pixels: a window, or full screen at the desktop's own size. Otherwise the current
// entry is left as it was. The steps share one state, so each expectation depends on the clicks
// before it.
TEST(DialogAspect, ChangingModeOrFullscreenFollowsTheShape) {
  const PlatformMode desktop = mode(-1, 1920, 1080, 32, 60);
  DialogState s;
  const std::vector<PlatformMode> modes = {mode(0, 1920, 1080, 32, 60), mode(1, 640, 480, 32, 60),
                                           mode(2, 1280, 800, 32, 60)};
  ASSERT_EQ(vornDialogInit(&s, modes.data(), 3, "X", &desktop), nullptr);
  ASSERT_EQ(s.modeSelected, 1);
  EXPECT_EQ(s.aspectSelected, 0);
  vornDialogInput(&s, clickOn(dialogModeList, 0));  // the desktop's own mode: square
  EXPECT_EQ(s.aspectSelected, 2);
  // 1280x800 differs from the 1920x1080 desktop, so the monitor may stretch it. The 2 expected
  // next is simply the entry left by the previous click, not one worked out from this mode, which
  // would be 1.
  vornDialogInput(&s, clickOn(dialogModeList, 2));  // 1280x800 full screen: the viewer's say
  EXPECT_EQ(s.aspectSelected, 2);
  // Choosing 4:3 by hand first makes the next step visible: going to a window must replace this 0
  // with 1, since 1280 / 800 is 1.6.
  vornDialogInput(&s, clickOn(dialogAspectList, 0));
  vornDialogInput(&s, clickOn(dialogFullscrBox));  // a 1280x800 window: its own shape
  EXPECT_EQ(s.aspectSelected, 1);
  // Sets an entry that disagrees with the window's shape. If the "Loop" click recomputed the
  // aspect, it would jump back to 1 and override the viewer's choice.
  vornDialogInput(&s, clickOn(dialogAspectList, 0));
  vornDialogInput(&s, clickOn(dialogLoopBox));  // "Loop": nothing moves
  EXPECT_EQ(s.aspectSelected, 0);
  vornDialogInput(&s, clickOn(dialogModeList, 1));  // a 640x480 window
  EXPECT_EQ(s.aspectSelected, 0);
  // Item -1 selects nothing but moves the focus to the mode list, which the Home key below needs.
  // Home then picks the 1920x1080 window, so the aspect follows keyboard changes as it does
  // clicks.
  vornDialogInput(&s, clickOn(dialogModeList, -1));  // by keys: Home, the desktop's size
  vornDialogInput(&s, key(dialogKeyHome));
  EXPECT_EQ(s.modeSelected, 0);
  EXPECT_EQ(s.aspectSelected, 2);
  vornDialogInput(&s, clickOn(dialogFullscrBox));  // full screen at the desktop's mode: square
  EXPECT_EQ(s.aspectSelected, 2);
}

TEST(DialogResults, EachAspectAndRunWithNothingChanged) {
  struct Case {
    int aspect;
    float displayAspect, viewFraction;
  };
  // Each view fraction is the aspect divided by 16/9, for example 1.3333334 * 9 / 16 = 0.75. The
  // comparison is exact, so the last digits count: 0.9f is a neighbouring float, about 0.89999998,
  // and would not equal 0.90000004f.
  const Case cases[] = {{0, 1.3333334f, 0.75f}, {1, 1.6f, 0.90000004f}, {2, 1.7777778f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aspect);
    // Mode number 7 sits at entry 1, so the displayMode check below can tell the stored number
    // from the entry's position.
    DialogState s = initialised({mode(0, 800, 600, 32, 60), mode(7, 640, 480, 32, 60)});
    s.aspectSelected = c.aspect;
    DialogResult r{};
    ASSERT_EQ(vornDialogResult(s, &r), nullptr);
    EXPECT_EQ(r.displayAspect, c.displayAspect);  // exact: these are the stored floats
    EXPECT_EQ(r.viewFraction, c.viewFraction);
    EXPECT_EQ(r.fullscreen, 1);
    EXPECT_EQ(r.loopMusic, 0);
    EXPECT_EQ(r.fsaaEnabled, 1);
    EXPECT_EQ(r.displayMode, 7);  // the mode number of the preselected 640x480 entry
  }
}

// The fields are written directly to reach states that keys and clicks do not produce here. Each
// step repairs the previous field before breaking the next, so that one check alone can answer,
// and each kind of failure has its own text.
TEST(DialogResults, FailuresOfRun) {
  DialogState s = initialised({mode(0, 1024, 768, 32, 60)});
  DialogResult r{};
  s.modeSelected = -1;  // the dialog always preselects one; the check stays for a state without
  EXPECT_STREQ(vornDialogResult(s, &r), "Error 7678");  // nothing selected in the mode list
  // One past the end: the list has a single entry, whose index is 0. This gets a different error
  // from having no selection.
  s.modeSelected = 1;
  EXPECT_STREQ(vornDialogResult(s, &r), "Error 3256");
  s.modeSelected = 0;
  s.aspectSelected = -1;
  EXPECT_STREQ(vornDialogResult(s, &r), "Error 9822");
  s.aspectSelected = 3;
  EXPECT_STREQ(vornDialogResult(s, &r), "Error 6123");
  s.aspectSelected = 1;
  // The selected entry exists, but its `data` is outside the 0 to 2 that name an aspect. The value
  // is therefore checked separately from the index.
  s.aspects[1].data = 3;
  EXPECT_STREQ(vornDialogResult(s, &r), "Error 9218");
}

// Seven Tabs from the mode list come back to it. The Run button is not a stop, and Exit lies
// between "Loop" and "FSAA". Going backwards from the mode list wraps to the last stop, "Fewer
// flashes".
TEST(DialogKeys, TabOrderSkipsRunAndWraps) {
  DialogState s = initialised({mode(0, 640, 480, 32, 60)});
  const PlatformDialogControl order[] = {dialogAspectList, dialogFullscrBox, dialogLoopBox,
                                         dialogExitButton, dialogFsaaBox,    dialogGentleBox,
                                         dialogModeList};
  for (PlatformDialogControl expected : order) {
    EXPECT_EQ(vornDialogInput(&s, key(dialogKeyTab)), dialogGoesOn);
    EXPECT_EQ(s.focus, expected);
  }
  vornDialogInput(&s, key(dialogKeyBackTab));
  EXPECT_EQ(s.focus, dialogGentleBox);
  vornDialogInput(&s, key(dialogKeyBackTab));
  EXPECT_EQ(s.focus, dialogFsaaBox);
  vornDialogInput(&s, key(dialogKeyBackTab));
  EXPECT_EQ(s.focus, dialogExitButton);
}

TEST(DialogKeys, ArrowsMoveInTheFocusedListOnly) {
  DialogState s = initialised({mode(0, 1024, 768, 32, 60), mode(1, 800, 600, 32, 60),
                               mode(2, 1280, 720, 32, 60)});
  EXPECT_EQ(s.modeSelected, 0);  // the desktop unknown, no 640x480: the first listed
  // Initialisation preselects an entry whenever it succeeds, so the empty selection has to be set
  // by hand to try Down from it.
  s.modeSelected = -1;
  vornDialogInput(&s, key(dialogKeyDown));  // nothing selected: Down selects the first entry
  EXPECT_EQ(s.modeSelected, 0);
  vornDialogInput(&s, key(dialogKeyDown));
  vornDialogInput(&s, key(dialogKeyDown));
  vornDialogInput(&s, key(dialogKeyDown));  // stays on the last
  EXPECT_EQ(s.modeSelected, 2);
  vornDialogInput(&s, key(dialogKeyHome));
  EXPECT_EQ(s.modeSelected, 0);
  vornDialogInput(&s, key(dialogKeyUp));
  EXPECT_EQ(s.modeSelected, 0);
  vornDialogInput(&s, key(dialogKeyEnd));
  EXPECT_EQ(s.modeSelected, 2);

  // Moving the focus redirects the arrows. Two Downs take the aspect from 0 to 2, while the mode
  // entry must stay at the 2 that End left.
  vornDialogInput(&s, key(dialogKeyTab));  // aspect list
  vornDialogInput(&s, key(dialogKeyDown));
  vornDialogInput(&s, key(dialogKeyDown));
  EXPECT_EQ(s.aspectSelected, 2);
  EXPECT_EQ(s.modeSelected, 2);
  vornDialogInput(&s, key(dialogKeyTab));  // "Fullscreen": arrows change nothing
  vornDialogInput(&s, key(dialogKeyUp));
  EXPECT_EQ(s.aspectSelected, 2);
  EXPECT_EQ(s.fullscrTicked, 1);
}

TEST(DialogKeys, SpaceTogglesOrPressesAndEnterRuns) {
  DialogState s = initialised({mode(0, 640, 480, 32, 60)});
  EXPECT_EQ(vornDialogInput(&s, key(dialogKeySpace)), dialogGoesOn);  // in a list: nothing
  EXPECT_EQ(s.modeSelected, 0);
  vornDialogInput(&s, key(dialogKeyTab));
  vornDialogInput(&s, key(dialogKeyTab));  // "Fullscreen"
  vornDialogInput(&s, key(dialogKeySpace));
  EXPECT_EQ(s.fullscrTicked, 0);
  vornDialogInput(&s, key(dialogKeyTab));  // "Loop"
  vornDialogInput(&s, key(dialogKeySpace));
  EXPECT_EQ(s.loopTicked, 1);
  vornDialogInput(&s, key(dialogKeyTab));  // "Exit"
  // The default button depends on the focus: Exit while Exit itself is focused, Run while a box
  // such as "FSAA" is. Enter presses this button, so the same key can end the dialog either way.
  EXPECT_EQ(vornDialogDefaultButton(s), dialogExitButton);
  vornDialogInput(&s, key(dialogKeyTab));  // "FSAA"
  EXPECT_EQ(vornDialogDefaultButton(s), dialogRunButton);
  vornDialogInput(&s, key(dialogKeySpace));
  EXPECT_EQ(s.fsaaTicked, 0);
  // Enter on a focused box runs without toggling it: the result below still has FSAA off, as Space
  // left it.
  EXPECT_EQ(vornDialogInput(&s, key(dialogKeyEnter)), dialogEndsRun);

  DialogResult r{};
  ASSERT_EQ(vornDialogResult(s, &r), nullptr);
  EXPECT_EQ(r.fullscreen, 0);
  EXPECT_EQ(r.loopMusic, 1);
  EXPECT_EQ(r.fsaaEnabled, 0);
}

TEST(DialogKeys, ExitByKeyboard) {
  DialogState s = initialised({mode(0, 640, 480, 32, 60)});
  // Four Tabs from the mode list pass the aspect list, "Fullscreen" and "Loop" and stop on Exit. A
  // change to the tab order has to change this count too.
  for (int i = 0; i < 4; ++i) vornDialogInput(&s, key(dialogKeyTab));
  ASSERT_EQ(s.focus, dialogExitButton);
  // Ending is only reported through the return value. The state keeps its focus and still takes
  // input, so Enter can be tried on it straight after Space; closing the dialog is up to the
  // caller.
  EXPECT_EQ(vornDialogInput(&s, key(dialogKeySpace)), dialogEndsExit);
  EXPECT_EQ(vornDialogInput(&s, key(dialogKeyEnter)), dialogEndsExit);  // focused push button
}

// A click moves the focus to its control and acts at once, so no key press is needed to confirm
// it. Selecting an aspect or a mode leaves the dialog open; the two buttons return their own
// ending codes, whatever was focused before.
TEST(DialogClicks, SelectToggleAndPress) {
  DialogState s = initialised({mode(0, 640, 480, 32, 60), mode(1, 800, 600, 32, 60)});
  vornDialogInput(&s, clickOn(dialogAspectList, 2));
  EXPECT_EQ(s.aspectSelected, 2);
  EXPECT_EQ(s.focus, dialogAspectList);
  vornDialogInput(&s, clickOn(dialogModeList, 1));
  EXPECT_EQ(s.modeSelected, 1);
  vornDialogInput(&s, clickOn(dialogModeList, -1));  // empty part of the list: focus only
  EXPECT_EQ(s.modeSelected, 1);
  vornDialogInput(&s, clickOn(dialogLoopBox));
  EXPECT_EQ(s.loopTicked, 1);
  EXPECT_EQ(s.focus, dialogLoopBox);
  EXPECT_EQ(vornDialogInput(&s, clickOn(dialogRunButton)), dialogEndsRun);
  EXPECT_EQ(vornDialogInput(&s, clickOn(dialogExitButton)), dialogEndsExit);
}

}  // namespace
