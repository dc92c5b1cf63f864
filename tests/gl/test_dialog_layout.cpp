// The setup dialog's layout: every caption, label and list entry fits the control that holds it,
// measured from the dialog's own layout as it drew the frame (ImGui, the dialog's font), for mode
// lists from a single short entry to many long ones. The columns below the picture never run
// into each other. (The offscreen surface keeps the size it was made with, so the picture to
// look at is the end-to-end test's screenshot under Xvfb: e2e/dialog-window.png.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dialog_window.h"
#include "platform/gl.h"
#include "platform/platform.h"
#include "shell/dialog.h"

namespace {

struct ListCase {
  const char* name;
  std::string entry;  // the mode list's entry text, repeated with other sizes
  int modes;
  const char* note;   // the line under the controls (a display without 4x antialiasing)
};

std::vector<std::string> modeTexts(const ListCase& c) {
  const int sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1366, 768}};
  std::vector<std::string> texts;
  for (int i = 0; i < c.modes; ++i) {
    const int* s = sizes[i % 5];
    texts.push_back(c.entry + ": " + std::to_string(s[0]) + " x " + std::to_string(s[1]) +
                    ", 32 bpp " + std::to_string(60 + 15 * (i / 5)) + " Hz");
  }
  return texts;
}

}  // namespace

TEST(DialogLayout, EveryTextFitsItsControl) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  platformCloseWindow();  // the dialog brings its own window and context
  ASSERT_TRUE(platformVideoInit()) << platformError();
  const ListCase cases[] = {
      {"one-short-mode", "Screen 0", 1, nullptr},
      {"long-name-many-modes", "Dell Inc. DELL U2720Q 27\" (DisplayPort-2)", 30, nullptr},
      {"wide-glyphs", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 3, nullptr},
      {"note", "Screen 0", 1, vornNoMultisampleNote},
      {"note-wider-than-the-controls", "Screen 0", 1,
       "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"},
  };
  const char* aspects[] = {"4:3", "16:10", "16:9"};
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(platformDialogOpen("VORN"), dialogOpened) << platformError();
    std::vector<std::string> texts = modeTexts(c);
    std::vector<const char*> pointers;
    for (const std::string& t : texts) pointers.push_back(t.c_str());
    PlatformDialogView view{};
    view.modeTexts = pointers.data();
    view.modeCount = static_cast<int>(pointers.size());
    view.modeSelected = 0;
    view.aspectTexts = aspects;
    view.aspectCount = 3;
    view.aspectSelected = 1;
    view.fullscr = view.fsaa = true;
    view.focus = dialogModeList;
    view.defaultButton = dialogRunButton;
    view.note = c.note;
    view.warning = vornFlashWarning;
    // The second frame is drawn at the window's new size, with the list's scroll bar settled.
    platformDialogDraw(view);
    platformDialogDraw(view);
    platformDialogDraw(view);

    const PlatformDialogTextFit* fits = nullptr;
    const int count = platformDialogTextFits(&fits);
    // 4 check boxes, 2 buttons, and the note
    EXPECT_EQ(count, view.modeCount + view.aspectCount + 6 + (c.note ? 1 : 0));
    for (int i = 0; i < count; ++i) {
      EXPECT_GT(fits[i].textWidth, 0.0f) << fits[i].text;
      EXPECT_LE(fits[i].textWidth, fits[i].room)
          << "\"" << fits[i].text << "\" of control " << fits[i].control << " is cut";
    }
    bool sawFullscreen = false;
    for (int i = 0; i < count; ++i) sawFullscreen |= std::string(fits[i].text) == "Fullscreen";
    EXPECT_TRUE(sawFullscreen) << "the check box reads \"Fullscreen\" in full";

    // Left to right: modes, aspects, the check boxes, the buttons; all inside the window.
    int w = 0, h = 0;
    platformDialogSize(&w, &h);
    EXPECT_GE(w, 324);
    float r[dialogControlCount][4];
    for (int k = 0; k < dialogControlCount; ++k)
      platformDialogControlRect(static_cast<PlatformDialogControl>(k), r[k]);
    // Under the template's 252 pixels: the warning (one line in a wide dialog, two in the
    // narrowest), then "Fewer flashes" at the left, then the note.
    const float* gentle = r[dialogGentleBox];
    EXPECT_GE(gentle[1], 252 + (w < 500 ? 2 : 1) * 12)
        << "no room for the warning above \"Fewer flashes\"";
    EXPECT_LE(gentle[1], 252 + 4 * 18) << "the warning wraps onto more than four lines";
    const int controlsBottom = static_cast<int>(std::ceil(gentle[1] + gentle[3]));
    if (c.note) {
      // One line more, as tall as the text and its margin.
      EXPECT_GT(h, controlsBottom + 12);
      EXPECT_LE(h, controlsBottom + 24);
    } else {
      EXPECT_EQ(h, controlsBottom);
    }
    const PlatformDialogControl columns[][3] = {
        {dialogModeList, dialogModeList, dialogModeList},
        {dialogAspectList, dialogAspectList, dialogAspectList},
        {dialogFullscrBox, dialogLoopBox, dialogFsaaBox},
        {dialogRunButton, dialogExitButton, dialogExitButton}};
    for (int col = 0; col + 1 < 4; ++col)
      for (PlatformDialogControl left : columns[col])
        for (PlatformDialogControl right : columns[col + 1])
          EXPECT_LE(r[left][0] + r[left][2], r[right][0]) << left << " runs into " << right;
    for (int k = 0; k < dialogControlCount; ++k) {
      EXPECT_GE(r[k][0], 0.0f) << k;
      EXPECT_LE(r[k][0] + r[k][2], static_cast<float>(w)) << k;
      EXPECT_LE(r[k][1] + r[k][3], static_cast<float>(h)) << k;
    }
    platformDialogClose();
  }
}
