// The setup dialog's window on Win32: the dialog template 101 and bitmap 2001 of the program's
// resources (platform/win32/vorn.rc), as a modeless dialog with a message loop of our own.
//
// The controls are Windows' own, and so are the keys: IsDialogMessage moves the focus with Tab
// and the arrows, Space ticks a box, Enter presses the default button (or the push button that
// has the focus). What the controls report is handed to the shell as the same inputs the Linux
// dialog produces (a tick, a list selection, "Run", "Exit"), so the choices and their results are
// the shell's one code (shell/dialog.cpp); each view the shell sends back is set on the controls.
#include <windows.h>

#include <algorithm>
#include <deque>

#include "platform/dialog_window.h"
#include "platform/platform.h"
#include "platform/win32/resource.h"

namespace {
HWND dialog = nullptr;
HBITMAP picture = nullptr;
BITMAP pictureSize;
bool listsFilled = false;
std::deque<PlatformDialogInput> pending;

void click(PlatformDialogControl c, int item) {
  PlatformDialogInput in{};
  in.isKey = false;
  in.control = c;
  in.item = item;
  pending.push_back(in);
}

// The note's text colour: a dark amber that stands out from the dialog's grey, as the Linux
// dialog's note does from its blue.
constexpr COLORREF kNoteColour = RGB(160, 64, 0);

INT_PTR CALLBACK dialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;  // the system gives the first tab stop, the mode list, the focus
    case WM_CTLCOLORSTATIC:
      if (GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) != IDC_NOTE) return FALSE;
      SetTextColor(reinterpret_cast<HDC>(wParam), kNoteColour);
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_3DFACE));
      return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_3DFACE));
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      HDC memory = CreateCompatibleDC(dc);
      HGDIOBJ previous = SelectObject(memory, picture);
      BitBlt(dc, 2, 2, pictureSize.bmWidth, pictureSize.bmHeight, memory, 0, 0, SRCCOPY);
      SelectObject(memory, previous);
      DeleteDC(memory);
      EndPaint(hwnd, &paint);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_RUN: click(dialogRunButton, 0); break;
        case IDC_EXIT: click(dialogExitButton, 0); break;
        case IDC_FULLSCR: click(dialogFullscrBox, 0); break;
        case IDC_LOOP: click(dialogLoopBox, 0); break;
        case IDC_FSAA: click(dialogFsaaBox, 0); break;
        case IDC_GENTLE: click(dialogGentleBox, 0); break;
        default: break;  // Escape's IDCANCEL among them: only the two buttons end the dialog
      }
      return TRUE;
    default:
      return FALSE;
  }
}

int selection(int id) {
  LRESULT s = SendDlgItemMessageA(dialog, id, LB_GETCURSEL, 0, 0);
  return s == LB_ERR ? -1 : static_cast<int>(s);
}

void setSelection(int id, int item) {
  if (selection(id) != item) SendDlgItemMessageA(dialog, id, LB_SETCURSEL, static_cast<WPARAM>(item), 0);
}

void setTick(int id, bool ticked) {
  bool now = IsDlgButtonChecked(dialog, id) == BST_CHECKED;
  if (now != ticked) CheckDlgButton(dialog, id, ticked ? BST_CHECKED : BST_UNCHECKED);
}

void fillList(int id, const char* const* texts, int count) {
  for (int i = 0; i < count; ++i) {
    LRESULT at = SendDlgItemMessageA(dialog, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(texts[i]));
    if (at != LB_ERR && at != LB_ERRSPACE)
      SendDlgItemMessageA(dialog, id, LB_SETITEMDATA, static_cast<WPARAM>(at), i);
  }
}

// The template's sizes suit short texts; a display's mode names ("Generic PnP Monitor: 1920 x
// 1080, 32 bits") are longer. Once the lists hold their texts, every control is widened to what
// its widest text needs at the dialog's font, the controls to its right move along, and the
// dialog grows by as much, so that no caption or list entry is cut.
int textWidth(HDC dc, const char* text) {
  SIZE size{};
  GetTextExtentPoint32A(dc, text, static_cast<int>(lstrlenA(text)), &size);
  return size.cx;
}

RECT controlRect(int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, id), &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Puts a control's left edge at `left` and makes it `width` wide (its height and top unchanged).
void placeControl(int id, int left, int width) {
  RECT r = controlRect(id);
  SetWindowPos(GetDlgItem(dialog, id), nullptr, left, r.top, width, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

int widestText(HDC dc, const char* const* texts, int count) {
  int widest = 0;
  for (int i = 0; i < count; ++i) widest = std::max(widest, textWidth(dc, texts[i]));
  return widest;
}

void fitControlsToTexts(const PlatformDialogView& view) {
  HDC dc = GetDC(dialog);
  HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
  const int edges = 2 * GetSystemMetrics(SM_CXEDGE) + 8;  // sunken border and the item's margins
  const int modesNeed = widestText(dc, view.modeTexts, view.modeCount) + edges +
                        GetSystemMetrics(SM_CXVSCROLL);
  const int aspectNeed = widestText(dc, view.aspectTexts, view.aspectCount) + edges;
  const char* boxes[] = {"Fullscreen", "Loop", "FSAA"};
  const int boxNeed = widestText(dc, boxes, 3) + GetSystemMetrics(SM_CXMENUCHECK) +
                      2 * GetSystemMetrics(SM_CXEDGE) + 8;
  const char* buttons[] = {"Run", "Exit"};
  const int buttonNeed = widestText(dc, buttons, 2) + 12;
  SelectObject(dc, oldFont);
  ReleaseDC(dialog, dc);

  auto width = [](RECT r) { return static_cast<int>(r.right - r.left); };
  const RECT modes = controlRect(IDC_MODES), aspect = controlRect(IDC_ASPECT);
  const RECT box = controlRect(IDC_FULLSCR), run = controlRect(IDC_RUN);
  // Left to right: the mode list, the aspect list, the boxes, the buttons; the gaps between the
  // lists as the template has them, the buttons 4 pixels right of the boxes.
  const int modesWidth = std::max(width(modes), modesNeed);
  const int aspectLeft = modes.left + modesWidth + (aspect.left - modes.right);
  const int aspectWidth = std::max(width(aspect), aspectNeed);
  const int boxLeft = aspectLeft + aspectWidth + (box.left - aspect.right);
  const int boxWidth = std::max(width(box), boxNeed);
  const int buttonLeft = std::max(static_cast<int>(run.left), boxLeft + boxWidth + 4);
  const int buttonWidth = std::max(width(run), buttonNeed);
  const int grow = buttonLeft + buttonWidth - run.right;
  if (grow <= 0) return;
  placeControl(IDC_MODES, modes.left, modesWidth);
  placeControl(IDC_ASPECT, aspectLeft, aspectWidth);
  for (int id : {IDC_FULLSCR, IDC_LOOP, IDC_FSAA}) placeControl(id, boxLeft, boxWidth);
  for (int id : {IDC_RUN, IDC_EXIT}) placeControl(id, buttonLeft, buttonWidth);
  RECT frame{};
  GetWindowRect(dialog, &frame);
  // Still centred where the template centred it.
  SetWindowPos(dialog, nullptr, std::max(0, static_cast<int>(frame.left) - grow / 2), frame.top,
               width(frame) + grow, frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The note (a display without 4x antialiasing) is not in the template: a static text made for it
// under the controls, in the dialog's font, and the dialog grows by its line.
void addNote(const char* note) {
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
  HDC dc = GetDC(dialog);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SIZE text{};
  GetTextExtentPoint32A(dc, note, static_cast<int>(lstrlenA(note)), &text);
  SelectObject(dc, oldFont);
  ReleaseDC(dialog, dc);
  RECT client{};
  GetClientRect(dialog, &client);
  const int margin = 4, lineHeight = text.cy + 2;
  HWND line = CreateWindowExA(0, "STATIC", note, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                              margin, client.bottom, text.cx + 2, lineHeight, dialog,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_NOTE)),
                              GetModuleHandleA(nullptr), nullptr);
  if (!line) return;  // the dialog works without it; the box is unticked all the same
  SendMessageA(line, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  RECT frame{};
  GetWindowRect(dialog, &frame);
  const int grow = lineHeight + margin;
  const int widen = std::max(0, static_cast<int>(text.cx + 2 * margin - client.right));
  SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left + widen,
               frame.bottom - frame.top + grow, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The lists do not notify (their template has no LBS_NOTIFY): a selection moved by a key or a
// click is seen by comparing with the view after every message.
void noticeSelections(const PlatformDialogView& view) {
  int modes = selection(IDC_MODES), aspect = selection(IDC_ASPECT);
  if (modes != view.modeSelected && modes >= 0) click(dialogModeList, modes);
  if (aspect != view.aspectSelected && aspect >= 0) click(dialogAspectList, aspect);
}
}  // namespace

PlatformDialogStatus platformDialogOpen(const char* caption) {
  platformVideoInit();
  HINSTANCE instance = GetModuleHandleA(nullptr);
  picture = static_cast<HBITMAP>(LoadImageA(instance, MAKEINTRESOURCEA(IDB_SETUP_PICTURE),
                                            IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!picture) return dialogNoPicture;
  if (GetObjectA(picture, sizeof pictureSize, &pictureSize) == 0) {
    platformDialogClose();
    return dialogPictureUnread;
  }
  dialog = CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_SETUP), nullptr, dialogProc, 0);
  if (!dialog) {
    platformSetError("CreateDialogParamA failed");
    platformDialogClose();
    return dialogNoWindow;
  }
  // The picture must draw: try it once where nobody sees it.
  HDC screen = GetDC(dialog);
  HDC target = CreateCompatibleDC(screen);
  HBITMAP canvas = CreateCompatibleBitmap(screen, pictureSize.bmWidth, pictureSize.bmHeight);
  HGDIOBJ oldCanvas = SelectObject(target, canvas);
  HDC source = CreateCompatibleDC(screen);
  HGDIOBJ oldPicture = SelectObject(source, picture);
  BOOL drawn = BitBlt(target, 0, 0, pictureSize.bmWidth, pictureSize.bmHeight, source, 0, 0, SRCCOPY);
  SelectObject(source, oldPicture);
  SelectObject(target, oldCanvas);
  DeleteDC(source);
  DeleteDC(target);
  DeleteObject(canvas);
  ReleaseDC(dialog, screen);
  if (!drawn) {
    platformDialogClose();
    return dialogPictureNotDrawn;
  }
  SetWindowTextA(dialog, caption);
  listsFilled = false;
  pending.clear();
  ShowWindow(dialog, SW_SHOW);
  SetForegroundWindow(dialog);
  return dialogOpened;
}

void platformDialogWait(const PlatformDialogView& view, PlatformDialogInput* input) {
  if (!listsFilled) {
    fillList(IDC_MODES, view.modeTexts, view.modeCount);
    fillList(IDC_ASPECT, view.aspectTexts, view.aspectCount);
    fitControlsToTexts(view);
    if (view.warning) SetDlgItemTextA(dialog, IDC_WARNING, view.warning);
    if (view.note) addNote(view.note);
    listsFilled = true;
  }
  setSelection(IDC_MODES, view.modeSelected);
  setSelection(IDC_ASPECT, view.aspectSelected);
  setTick(IDC_FULLSCR, view.fullscr);
  setTick(IDC_LOOP, view.loop);
  setTick(IDC_FSAA, view.fsaa);
  setTick(IDC_GENTLE, view.gentle);
  while (pending.empty()) {
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      WaitMessage();
      continue;
    }
    if (msg.message == WM_QUIT) {
      // Ctrl+C from a console: leave as "Exit" does, instead of a dialog that can only be killed.
      click(dialogExitButton, -1);
      break;
    }
    if (!IsDialogMessageA(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (pending.empty()) noticeSelections(view);
  }
  *input = pending.front();
  pending.pop_front();
}

void platformDialogClose() {
  if (dialog) {
    DestroyWindow(dialog);
    dialog = nullptr;
  }
  if (picture) {
    DeleteObject(picture);
    picture = nullptr;
  }
  pending.clear();
  listsFilled = false;
  // What the dialog left in the queue (the release of Enter) is not for the display.
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}
