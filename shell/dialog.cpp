// The setup dialog's logic and its run: see shell/dialog.h.
#include "shell/dialog.h"

#include <cmath>
#include <cstdio>

#include "shell/errors.h"
#include "shell/shell.h"

namespace {

// Mode numbers are carried as list item data and must stay in the supported range.
constexpr int kHighestModeNumber = 1023;

// The template's order; "Run" is the one control that is not a tab stop.
constexpr bool kTabStop[dialogControlCount] = {true, true, true, true, true, false, true, true};

bool isList(PlatformDialogControl c) { return c == dialogModeList || c == dialogAspectList; }

// Leaves width, height and scaled at their defaults. The mode list fills them in afterwards
// through back(), and the aspect list has no use for them.
void addEntry(std::vector<DialogEntry>* list, const char* text, int data) {
  DialogEntry entry;
  std::snprintf(entry.text, sizeof entry.text, "%s", text);
  entry.data = data;
  list->push_back(entry);
}

// Walks from control to control in the given direction until it meets a tab stop, wrapping at both
// ends. Adding dialogControlCount before the remainder keeps a backward step from going negative:
// with 8 controls, from 0 by -1 gives (0 - 1 + 8) % 8 = 7. The loop ends because other tab stops
// exist, and it also leads off "Run" when a click has put the focus there.
PlatformDialogControl nextTabStop(PlatformDialogControl from, int step) {
  int c = from;
  do {
    c = (c + step + dialogControlCount) % dialogControlCount;
  } while (!kTabStop[c]);
  return static_cast<PlatformDialogControl>(c);
}

// Up/Down/Home/End in a list: with nothing selected, the first key selects the first entry.
void moveSelection(int* selected, int count, PlatformDialogKey key) {
  // An empty list keeps its -1, since the clamp at the end would otherwise produce an index with
  // no entry behind it.
  if (count == 0) return;
  int s = *selected;
  switch (key) {
    // The steps may leave the range by one; the clamp below brings them back, so the selection
    // stops at either end and does not wrap. Up on entry 0 gives -1 and then 0; Down on the last
    // of 5 gives 5 and then 4.
    case dialogKeyUp: s = s < 0 ? 0 : s - 1; break;
    case dialogKeyDown: s = s < 0 ? 0 : s + 1; break;
    case dialogKeyHome: s = 0; break;
    case dialogKeyEnd: s = count - 1; break;
    default: return;
  }
  *selected = s < 0 ? 0 : (s >= count ? count - 1 : s);
}

// Where the choice shows square pixels, the aspect entry nearest the mode's shape: the one the
// dialog can honestly show, since the window's own shape decides.
void followShape(DialogState* state) {
  if (state->modeSelected < 0 || state->modeSelected >= static_cast<int>(state->modes.size()))
    return;
  const DialogEntry& m = state->modes[state->modeSelected];
  // A size the compositor scales to the whole output is seen at the output's shape.
  const bool scaledToOutput = m.scaled && state->fullscrTicked && state->desktopWidth > 0;
  // Where the monitor may stretch the mode, the shape can't be known from here, so the viewer's
  // own aspect choice stands.
  if (!scaledToOutput && !vornDialogSquarePixels(*state)) return;
  // With a 1920 x 1080 desktop, a scaled 800 x 600 full-screen mode selects 16:9, while the same
  // size in a window selects 4:3.
  const int nearest = scaledToOutput ? vornNearestAspect(state->desktopWidth, state->desktopHeight)
                                     : vornNearestAspect(m.width, m.height);
  for (size_t i = 0; i < state->aspects.size(); ++i)
    if (state->aspects[i].data == nearest) state->aspectSelected = static_cast<int>(i);
}

// Shared by clicks, Space and Enter, so a control reacts alike however it is reached. The ticks
// are flipped with an exclusive or, which relies on them holding 0 or 1.
DialogOutcome press(DialogState* state, PlatformDialogControl c) {
  switch (c) {
    case dialogFullscrBox: state->fullscrTicked ^= 1; return dialogGoesOn;
    case dialogLoopBox: state->loopTicked ^= 1; return dialogGoesOn;
    case dialogFsaaBox: state->fsaaTicked ^= 1; return dialogGoesOn;
    case dialogGentleBox: state->gentleTicked ^= 1; return dialogGoesOn;
    case dialogExitButton: return dialogEndsExit;
    case dialogRunButton: return dialogEndsRun;
    default: return dialogGoesOn;  // Space in a list does nothing
  }
}

}  // namespace

const char* const vornFlashWarning =
    "Warning: contains flashing lights that may affect people with photosensitive epilepsy.";
const char* const vornFewerFlashesLabel = "Fewer flashes";

const char* const vornNoMultisampleNote = "No 4x antialiasing on this display: FSAA is off";

void vornDialogWithoutMultisample(DialogState* state) {
  state->fsaaTicked = 0;
  state->note = vornNoMultisampleNote;
}

// The index returned doubles as the aspect entry's item data, so this table must keep the order in
// which vornDialogInit adds the entries. The strict comparison lets the earlier entry win a tie.
// 1280 x 1024 is 1.25 and gives 0; 1366 x 768 is about 1.779 and gives 2.
int vornNearestAspect(int width, int height) {
  const float aspects[3] = {4.0f / 3.0f, 1.6f, 16.0f / 9.0f};
  const double shape = static_cast<double>(width) / height;
  int best = 0;
  for (int i = 1; i < 3; ++i)
    if (std::fabs(aspects[i] - shape) < std::fabs(aspects[best] - shape)) best = i;
  return best;
}

bool vornDialogSquarePixels(const DialogState& state) {
  // These two cases hold for every mode, so they are answered before a selection is needed.
  if (!state.fullscrTicked || state.fullscreenSquare) return true;
  if (state.modeSelected < 0 || state.modeSelected >= static_cast<int>(state.modes.size()))
    return false;
  const DialogEntry& m = state.modes[state.modeSelected];
  // An unknown desktop is stored as 0 x 0; the test for a positive width keeps it from matching a
  // mode.
  return state.desktopWidth > 0 && m.width == state.desktopWidth &&
         m.height == state.desktopHeight;
}

// The state is reset as a whole first, so whatever must differ from these starting values has to
// be set after this call. On a failure text the state is left partly filled.
const char* vornDialogInit(DialogState* state, const PlatformMode* modes, int modeCount,
                           const char* displayName, const PlatformMode* desktop,
                           bool fullscreenSquare) {
  *state = DialogState();
  state->fullscrTicked = 1;
  state->fsaaTicked = 1;
  state->fullscreenSquare = fullscreenSquare;
  if (desktop) {
    state->desktopWidth = desktop->width;
    state->desktopHeight = desktop->height;
  }

  // A position in modes, not a mode number and not yet a list position. Rejected modes leave no
  // entry, so the loop translates it: if modes 1 and 2 of 0 to 4 are rejected and the start is 4,
  // the selection becomes 2. If the starting mode itself is not listed, nothing is selected.
  const int starting = vornStartingMode(modes, modeCount, desktop);
  int accepted = 0;
  for (int i = 0; i < modeCount; ++i) {
    const PlatformMode& m = modes[i];
    if (!vornModeListed(m)) continue;
    ++accepted;
    char text[256];
    std::snprintf(text, sizeof text, "%s: %d x %d, %d bpp %d Hz%s", displayName, m.width,
                  m.height, m.bitsPerPixel, m.refreshRate, m.scaled ? ", scaled full screen" : "");
    addEntry(&state->modes, text, m.index);
    state->modes.back().width = m.width;
    state->modes.back().height = m.height;
    state->modes.back().scaled = m.scaled;
    // One listed mode with too high a number fails the whole dialog; 1023 still passes and 1024
    // does not.
    if (m.index > kHighestModeNumber) return "Error 7661";
    if (i == starting) state->modeSelected = static_cast<int>(state->modes.size()) - 1;
  }
  if (accepted == 0) return "Could not find any suitable display modes";

  addEntry(&state->aspects, "4:3", 0);
  addEntry(&state->aspects, "16:10", 1);
  addEntry(&state->aspects, "16:9", 2);
  state->aspectSelected = 0;
  // Comes last because it needs the selected mode, the desktop's size and the filled aspect list.
  // Otherwise 4:3 stays selected.
  followShape(state);
  state->focus = dialogModeList;  // the first tab stop has the focus as the dialog opens
  return nullptr;
}

// The four flags are written before the selections are checked, so after a failure text the result
// is incomplete and must not be used.
const char* vornDialogResult(const DialogState& state, DialogResult* result) {
  result->fullscreen = state.fullscrTicked ? 1 : 0;
  result->loopMusic = state.loopTicked ? 1 : 0;
  result->fsaaEnabled = state.fsaaTicked ? 1 : 0;
  result->fewerFlashes = state.gentleTicked ? 1 : 0;

  if (state.modeSelected < 0) return "Error 7678";
  if (state.modeSelected >= static_cast<int>(state.modes.size())) return "Error 3256";
  result->displayMode = state.modes[state.modeSelected].data;

  if (state.aspectSelected < 0) return "Error 9822";
  if (state.aspectSelected >= static_cast<int>(state.aspects.size())) return "Error 6123";
  // Chosen by the entry's data, not its position. For 4:3 the viewFraction below comes out as
  // 0.75.
  switch (state.aspects[state.aspectSelected].data) {
    case 0: result->displayAspect = 4.0f / 3.0f; break;  // 1.3333334
    case 1: result->displayAspect = 1.6f; break;
    case 2: result->displayAspect = 16.0f / 9.0f; break;  // 1.7777778
    default: return "Error 9218";
  }
  // Divided in double from the stored float, then rounded once: 16:10 gives 0.90000004 and
  // 16:9 exactly 1, which a float division would not both give.
  result->viewFraction =
      static_cast<float>(static_cast<double>(result->displayAspect) / 1.7777777777777777);
  return nullptr;
}

PlatformDialogControl vornDialogDefaultButton(const DialogState& state) {
  // A push button with the focus is the default one while it has it.
  return state.focus == dialogExitButton ? dialogExitButton : dialogRunButton;
}

static DialogOutcome applyInput(DialogState* state, const PlatformDialogInput& input);

// Compares the state before and after, so each route to a change counts, be it click, arrow key or
// Space. An aspect picked by hand therefore stays until the mode or "Fullscr" really changes;
// clicking the mode already selected does not reset it.
DialogOutcome vornDialogInput(DialogState* state, const PlatformDialogInput& input) {
  const int modeBefore = state->modeSelected, fullscrBefore = state->fullscrTicked;
  const DialogOutcome outcome = applyInput(state, input);
  if (state->modeSelected != modeBefore || state->fullscrTicked != fullscrBefore)
    followShape(state);
  return outcome;
}

static DialogOutcome applyInput(DialogState* state, const PlatformDialogInput& input) {
  if (!input.isKey) {
    if (input.control < 0 || input.control >= dialogControlCount) return dialogGoesOn;
    // A click also moves the focus, so the next key acts on the clicked control. An item outside a
    // list changes the focus alone.
    state->focus = input.control;
    if (input.control == dialogModeList) {
      if (input.item >= 0 && input.item < static_cast<int>(state->modes.size()))
        state->modeSelected = input.item;
      return dialogGoesOn;
    }
    if (input.control == dialogAspectList) {
      if (input.item >= 0 && input.item < static_cast<int>(state->aspects.size()))
        state->aspectSelected = input.item;
      return dialogGoesOn;
    }
    return press(state, input.control);
  }
  switch (input.key) {
    case dialogKeyTab: state->focus = nextTabStop(state->focus, 1); return dialogGoesOn;
    case dialogKeyBackTab: state->focus = nextTabStop(state->focus, -1); return dialogGoesOn;
    case dialogKeyUp:
    case dialogKeyDown:
    case dialogKeyHome:
    case dialogKeyEnd:
      if (state->focus == dialogModeList)
        moveSelection(&state->modeSelected, static_cast<int>(state->modes.size()), input.key);
      else if (state->focus == dialogAspectList)
        moveSelection(&state->aspectSelected, static_cast<int>(state->aspects.size()), input.key);
      return dialogGoesOn;
    case dialogKeySpace: return isList(state->focus) ? dialogGoesOn : press(state, state->focus);
    // Enter does not toggle a focused check box: unless "Exit" has the focus, it presses "Run",
    // which Tab itself never reaches.
    case dialogKeyEnter: return press(state, vornDialogDefaultButton(*state));
  }
  return dialogGoesOn;
}

int vornSetupDialog() {
  if (!platformVideoInit()) vornFatalf("Could not start the video system: %s", platformError());

  // Modes are enumerated until the first number the display does not answer for.
  std::vector<PlatformMode> modes;
  for (int n = 0, count = platformModeCount(); n < count; ++n) {
    PlatformMode m;
    if (!platformGetMode(n, &m)) break;
    modes.push_back(m);
  }
  PlatformMode desktop;
  // desktop is passed on only when this succeeded; otherwise vornDialogInit gets null and keeps
  // the size at 0, meaning unknown.
  const bool desktopKnown = platformDesktopMode(&desktop);
  DialogState state;
  if (const char* failure = vornDialogInit(&state, modes.data(), static_cast<int>(modes.size()),
                                           platformDisplayName(), desktopKnown ? &desktop : nullptr,
                                           platformFullscreenSquarePixels()))
    vornFatal(failure);
  // Has to follow vornDialogInit, which would reset it to 0.
  state.gentleTicked = fewerFlashes;  // --gentle ticks "Fewer flashes" from the start

  switch (platformDialogOpen("VORN")) {
    case dialogOpened: break;
    // No break is needed from here on, as the fatal calls never return.
    case dialogNoWindow: vornFatalf("Could not open the setup dialog: %s", platformError());
    case dialogNoControls: vornFatal("Could not create the setup dialog's controls");
    case dialogNoPicture: vornFatal("Error 1299");
    case dialogPictureUnread: vornFatal("Error 8162");
    case dialogPictureNotDrawn: vornFatal("Error 1712");
  }
  // Asked with the dialog's window made (and its GL library loaded) but not yet shown, so the
  // first picture of the dialog already tells.
  if (!platformMultisampleAvailable()) vornDialogWithoutMultisample(&state);

  // These pointers lead into the text arrays inside the state's entries. They stay valid because
  // input changes selections, ticks and focus but never the lists; adding an entry later could
  // move the storage and leave them dangling.
  std::vector<const char*> modeTexts, aspectTexts;
  for (const DialogEntry& e : state.modes) modeTexts.push_back(e.text);
  for (const DialogEntry& e : state.aspects) aspectTexts.push_back(e.text);

  for (;;) {
    // Built afresh from the state for each wait, so the effects of the last input, including an
    // aspect that followed the mode, reach the window.
    PlatformDialogView view;
    view.modeTexts = modeTexts.data();
    view.modeCount = static_cast<int>(modeTexts.size());
    view.modeSelected = state.modeSelected;
    view.aspectTexts = aspectTexts.data();
    view.aspectCount = static_cast<int>(aspectTexts.size());
    view.aspectSelected = state.aspectSelected;
    view.fullscr = state.fullscrTicked != 0;
    view.loop = state.loopTicked != 0;
    view.fsaa = state.fsaaTicked != 0;
    view.gentle = state.gentleTicked != 0;
    view.warning = vornFlashWarning;
    view.focus = state.focus;
    view.defaultButton = vornDialogDefaultButton(state);
    view.note = state.note;

    PlatformDialogInput input;
    platformDialogWait(view, &input);
    DialogOutcome outcome = vornDialogInput(&state, input);
    if (outcome == dialogGoesOn) continue;
    // The dialog's window goes before anything else is shown, a message box included.
    platformDialogClose();
    if (outcome == dialogEndsExit) return 0;
    DialogResult result;
    if (const char* failure = vornDialogResult(state, &result)) vornFatal(failure);
    // The shell's globals are written only once the whole result has been accepted. displayMode
    // receives the mode's number, which vornOpenDisplay later hands to platformGetMode, not its
    // place in the list.
    fullscreen = result.fullscreen;
    loopMusic = result.loopMusic;
    fsaaEnabled = result.fsaaEnabled;
    fewerFlashes = result.fewerFlashes;
    displayMode = result.displayMode;
    displayAspect = result.displayAspect;
    viewFraction = result.viewFraction;
    return 1;
  }
}
