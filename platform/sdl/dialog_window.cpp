// The setup dialog's window on SDL2 + Dear ImGui (OpenGL2 back end).
//
// Index:
//   layout     the dialog template in dialog units and their scale to pixels
//   window     opening, the caption drag area, closing
//   picture    the embedded BMP as a texture
//   drawing    one frame of the controls from a PlatformDialogView
//   input      SDL events -> keys for the shell, mouse -> ImGui -> clicks for the shell
//
// Keys never reach ImGui: its own keyboard navigation would move focus through its items in an
// order of its own, while the dialog's focus and tab order belong to the shell.
#include "platform/dialog_window.h"

#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl2.h>
// Dear ImGui 1.90 (Debian 13) names the SDL2 back end's header after SDL2; 1.86 (Debian 12) does
// not. The functions are the same.
#if __has_include(<backends/imgui_impl_sdl2.h>)
#include <backends/imgui_impl_sdl2.h>
#else
#include <backends/imgui_impl_sdl.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>

#include "platform/sdl/dialog_picture.h"
// The dialog draws with Dear ImGui's OpenGL 2 renderer in a desktop GL context of its own, in
// every build (a GLES build's drawing layer is for the display window alone).
#include <GL/gl.h>

namespace {

// ---- layout -------------------------------------------------------------------------------
// Dialog units of an 8-point sans-serif font: 1 horizontal unit = 1.5 px, 1 vertical = 1.625 px.
// The template's sizes are the least each control gets; every control is widened to the texts
// it holds at the dialog's font (measured with ImGui::CalcTextSize each frame), and the controls
// of the row below the picture are laid out left to right with the template's gap between them,
// so no caption, label or list entry is cut. The window is as wide as that row needs.
constexpr float kUnitX = 1.5f, kUnitY = 1.625f;
constexpr int kClientUnitsW = 216, kClientUnitsH = 144;
constexpr int kCaptionHeight = 18;  // our own caption bar: the window has no frame of its own
constexpr int kPictureY = 2, kPictureW = 320, kPictureH = 160;
constexpr float kGap = 4 * kUnitX;  // between the columns of controls
constexpr float kMargin = 2.0f;     // spare pixels beside every measured text

struct UnitRect {
  int x, y, w, h;
};
// Indexed by PlatformDialogControl: the template's places; x of the columns after the first
// follows from the widths.
constexpr UnitRect kControlUnits[dialogControlCount] = {
    {0, 103, 110, 37},   // mode list
    {114, 103, 28, 37},  // aspect list
    {146, 103, 44, 15},  // "Fullscreen"
    {146, 114, 30, 15},  // "Loop"
    {182, 123, 34, 15},  // "Exit"
    {182, 105, 34, 15},  // "Run"
    {146, 125, 34, 15},  // "FSAA"
    {4, 144, 70, 15},    // "Fewer flashes": under the warning, below the template's area
};
const char* const kCaptions[dialogControlCount] = {nullptr, nullptr, "Fullscreen", "Loop",
                                                   "Exit",  "Run",   "FSAA",
                                                   "Fewer flashes"};

struct Layout {
  ImVec2 pos[dialogControlCount], size[dialogControlCount];
  int clientWidth, clientHeight;  // below the caption bar
  float noteY;                    // the top of the note's line
  float warningY, warningWidth;   // the flash warning's top and the width it is wrapped to
};
constexpr int kNoteMargin = 6;  // left of the note and below it
Layout layout;

float widestText(const char* const* texts, int count) {
  float widest = 0.0f;
  for (int i = 0; i < count; ++i) widest = std::max(widest, ImGui::CalcTextSize(texts[i]).x);
  return widest;
}

// Inside the current ImGui frame (the font is set up by then).
void computeLayout(const PlatformDialogView& view) {
  const ImGuiStyle& style = ImGui::GetStyle();
  for (int c = 0; c < dialogControlCount; ++c) {
    const UnitRect& u = kControlUnits[c];
    layout.pos[c] = ImVec2(u.x * kUnitX, kCaptionHeight + u.y * kUnitY);
    layout.size[c] = ImVec2(u.w * kUnitX, u.h * kUnitY);
  }
  // A list box shows its entries inside a padding on both sides; the mode list keeps room for
  // its scroll bar, which comes and goes with the number of modes.
  const float listInside = 2.0f * style.FramePadding.x + kMargin;
  float& modeW = layout.size[dialogModeList].x;
  modeW = std::max(modeW, widestText(view.modeTexts, view.modeCount) + listInside +
                              style.ScrollbarSize);
  float& aspectW = layout.size[dialogAspectList].x;
  aspectW = std::max(aspectW, widestText(view.aspectTexts, view.aspectCount) + listInside);
  // A check box is its box, a spacing, then the label; all three share one column.
  const float box = ImGui::GetFontSize() + 2.0f;  // drawn with a frame padding of 1
  float checkW = 0.0f;
  for (PlatformDialogControl c : {dialogFullscrBox, dialogLoopBox, dialogFsaaBox})
    checkW = std::max(checkW, std::max(layout.size[c].x,
                                       box + style.ItemInnerSpacing.x +
                                           ImGui::CalcTextSize(kCaptions[c]).x + kMargin));
  float buttonW = 0.0f;
  for (PlatformDialogControl c : {dialogExitButton, dialogRunButton})
    buttonW = std::max(buttonW, std::max(layout.size[c].x,
                                         ImGui::CalcTextSize(kCaptions[c]).x +
                                             2.0f * style.FramePadding.x + kMargin));
  const float aspectX = modeW + kGap, checkX = aspectX + aspectW + kGap,
              buttonX = checkX + checkW + kGap;
  layout.pos[dialogAspectList].x = aspectX;
  for (PlatformDialogControl c : {dialogFullscrBox, dialogLoopBox, dialogFsaaBox}) {
    layout.pos[c].x = checkX;
    layout.size[c].x = checkW;
  }
  for (PlatformDialogControl c : {dialogExitButton, dialogRunButton}) {
    layout.pos[c].x = buttonX;
    layout.size[c].x = buttonW;
  }
  const int templateWidth = static_cast<int>(kClientUnitsW * kUnitX + 0.5f);
  layout.clientWidth = std::max(templateWidth, static_cast<int>(std::ceil(buttonX + buttonW)));
  layout.clientHeight = static_cast<int>(kClientUnitsH * kUnitY + 0.5f);
  if (view.note)
    layout.clientWidth = std::max(
        layout.clientWidth,
        static_cast<int>(std::ceil(ImGui::CalcTextSize(view.note).x + 2.0f * kNoteMargin)));
  // Under the template's area: the flash warning, wrapped to the window's width, and
  // "Fewer flashes" on a row of its own under it.
  layout.warningY = kCaptionHeight + layout.clientHeight;
  layout.warningWidth = layout.clientWidth - 2.0f * kNoteMargin;
  float warningHeight = 0.0f;
  if (view.warning)
    warningHeight = std::ceil(
        ImGui::CalcTextSize(view.warning, nullptr, false, layout.warningWidth).y);
  ImVec2& gentlePos = layout.pos[dialogGentleBox];
  ImVec2& gentleSize = layout.size[dialogGentleBox];
  gentlePos = ImVec2(kNoteMargin, layout.warningY + warningHeight + kMargin);
  gentleSize.x = std::max(gentleSize.x, box + style.ItemInnerSpacing.x +
                                            ImGui::CalcTextSize(kCaptions[dialogGentleBox]).x +
                                            kMargin);
  layout.clientHeight = static_cast<int>(std::ceil(gentlePos.y + gentleSize.y)) - kCaptionHeight;
  // The note is a line of its own under them, as wide as the window allows.
  layout.noteY = kCaptionHeight + layout.clientHeight;
  if (view.note)
    layout.clientHeight += static_cast<int>(std::ceil(ImGui::GetFontSize())) + kNoteMargin;
}

ImVec2 controlPos(PlatformDialogControl c) { return layout.pos[c]; }
ImVec2 controlSize(PlatformDialogControl c) { return layout.size[c]; }
// The picture is centred above the controls (at the template's x = 2 in the narrowest dialog).
float pictureX() { return std::floor((layout.clientWidth - kPictureW) * 0.5f); }

// What the last frame drew: every text with the room its control left for it.
constexpr int kMaxFits = 1100;  // the mode list holds at most 1024 entries
PlatformDialogTextFit fits[kMaxFits];
int fitCount = 0;

void recordFit(PlatformDialogControl c, const char* text, float room) {
  if (fitCount < kMaxFits)
    fits[fitCount++] = PlatformDialogTextFit{c, text, ImGui::CalcTextSize(text).x, room};
}

// ---- window -------------------------------------------------------------------------------
SDL_Window* window = nullptr;
SDL_GLContext context = nullptr;
bool imguiStarted = false, sdlBackend = false, glBackend = false;
GLuint pictureTexture = 0;
bool shown = false;  // the window is shown once the first frame has measured the texts
std::deque<PlatformDialogInput> pending;
int lastModeSelected = -2, lastAspectSelected = -2;

SDL_HitTestResult hitTest(SDL_Window*, const SDL_Point* p, void*) {
  return p->y < kCaptionHeight ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
}

// ---- picture ------------------------------------------------------------------------------
PlatformDialogStatus loadPicture() {
  unsigned size = 0;
  const unsigned char* bytes = platformDialogPicture(&size);
  SDL_Surface* bmp = SDL_LoadBMP_RW(SDL_RWFromConstMem(bytes, static_cast<int>(size)), 1);
  if (!bmp) return dialogNoPicture;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(bmp, SDL_PIXELFORMAT_ABGR8888, 0);
  SDL_FreeSurface(bmp);
  if (!rgba) return dialogPictureUnread;
  while (glGetError() != GL_NO_ERROR) {
  }
  glGenTextures(1, &pictureTexture);
  glBindTexture(GL_TEXTURE_2D, pictureTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, rgba->pitch / 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, rgba->w, rgba->h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               rgba->pixels);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  SDL_FreeSurface(rgba);
  return glGetError() == GL_NO_ERROR ? dialogOpened : dialogPictureNotDrawn;
}

// ---- drawing ------------------------------------------------------------------------------
const ImU32 kFocusColour = IM_COL32(90, 230, 255, 255);
const ImU32 kFrameColour = IM_COL32(60, 150, 190, 255);
const ImU32 kNoteColour = IM_COL32(255, 200, 110, 255);

void styleDialog() {
  ImGuiStyle& s = ImGui::GetStyle();
  ImGui::StyleColorsDark(&s);
  s.WindowPadding = ImVec2(0, 0);
  s.WindowRounding = 0;
  s.WindowBorderSize = 0;
  s.FramePadding = ImVec2(3, 3);
  s.FrameRounding = 0;
  s.FrameBorderSize = 1;
  s.ItemSpacing = ImVec2(4, 1);
  s.ItemInnerSpacing = ImVec2(3, 2);
  s.ScrollbarSize = 10;
  s.ScrollbarRounding = 0;
  s.GrabRounding = 0;
  ImVec4* c = s.Colors;
  c[ImGuiCol_WindowBg] = ImVec4(0.05f, 0.05f, 0.10f, 1.0f);
  c[ImGuiCol_FrameBg] = ImVec4(0.02f, 0.02f, 0.05f, 1.0f);
  c[ImGuiCol_FrameBgHovered] = ImVec4(0.08f, 0.08f, 0.16f, 1.0f);
  c[ImGuiCol_FrameBgActive] = ImVec4(0.10f, 0.10f, 0.20f, 1.0f);
  c[ImGuiCol_Border] = ImVec4(0.24f, 0.45f, 0.60f, 1.0f);
  c[ImGuiCol_CheckMark] = ImVec4(0.40f, 0.92f, 1.00f, 1.0f);
  c[ImGuiCol_Header] = ImVec4(0.36f, 0.16f, 0.62f, 1.0f);  // the selected list entry: violet
  c[ImGuiCol_HeaderHovered] = ImVec4(0.22f, 0.14f, 0.40f, 1.0f);
  c[ImGuiCol_HeaderActive] = ImVec4(0.45f, 0.22f, 0.75f, 1.0f);
  c[ImGuiCol_Button] = ImVec4(0.10f, 0.16f, 0.26f, 1.0f);
  c[ImGuiCol_ButtonHovered] = ImVec4(0.14f, 0.28f, 0.42f, 1.0f);
  c[ImGuiCol_ButtonActive] = ImVec4(0.20f, 0.40f, 0.56f, 1.0f);
  c[ImGuiCol_Text] = ImVec4(0.88f, 0.94f, 1.00f, 1.0f);
}

void outline(PlatformDialogControl c, ImU32 colour, float thickness, float grow) {
  ImVec2 a = controlPos(c), s = controlSize(c);
  ImGui::GetWindowDrawList()->AddRect(ImVec2(a.x - grow, a.y - grow),
                                      ImVec2(a.x + s.x + grow, a.y + s.y + grow), colour, 0.0f, 0,
                                      thickness);
}

void click(PlatformDialogControl c, int item) {
  PlatformDialogInput in{};
  in.isKey = false;
  in.control = c;
  in.item = item;
  pending.push_back(in);
}

void drawList(PlatformDialogControl c, const char* id, const char* const* texts, int count,
              int selected, int* lastSelected) {
  ImGui::SetCursorPos(controlPos(c));
  if (ImGui::BeginListBox(id, controlSize(c))) {
    for (int i = 0; i < count; ++i) {
      ImGui::PushID(i);
      recordFit(c, texts[i], ImGui::GetContentRegionAvail().x);
      if (ImGui::Selectable(texts[i], i == selected)) click(c, i);
      // Keep a selection moved by the keyboard in sight, as a list box does.
      if (i == selected && selected != *lastSelected) {
        float top = ImGui::GetItemRectMin().y, bottom = ImGui::GetItemRectMax().y;
        ImVec2 wmin = ImGui::GetWindowPos();
        float wmax = wmin.y + ImGui::GetWindowHeight();
        if (top < wmin.y) ImGui::SetScrollHereY(0.0f);
        else if (bottom > wmax) ImGui::SetScrollHereY(1.0f);
      }
      ImGui::PopID();
    }
    // A click on the empty part of the list still gives it the focus.
    if (ImGui::IsWindowHovered() && ImGui::IsMouseClicked(0) && !ImGui::IsAnyItemHovered())
      click(c, -1);
    ImGui::EndListBox();
  }
  *lastSelected = selected;
}

void drawCheck(PlatformDialogControl c, const char* label, bool ticked) {
  ImVec2 p = controlPos(c), s = controlSize(c);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(1, 1));  // a small box leaves room for the label
  float box = ImGui::GetFrameHeight();
  ImGui::SetCursorPos(ImVec2(p.x, p.y + (s.y - box) * 0.5f));
  bool value = ticked;  // the shell owns the state: report the click, draw what we were given
  if (ImGui::Checkbox(label, &value)) click(c, 0);
  // The label starts after the box and a spacing and may use the rest of the control.
  const float labelX = ImGui::GetItemRectMin().x + box + ImGui::GetStyle().ItemInnerSpacing.x;
  recordFit(c, label, ImGui::GetWindowPos().x + p.x + s.x - labelX);
  ImGui::PopStyleVar();
}

void drawButton(PlatformDialogControl c, const char* label) {
  ImGui::SetCursorPos(controlPos(c));
  if (ImGui::Button(label, controlSize(c))) click(c, 0);
  recordFit(c, label, ImGui::GetItemRectSize().x - 2.0f * ImGui::GetStyle().FramePadding.x);
}

void drawFrame(const PlatformDialogView& view) {
  ImGui_ImplOpenGL2_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  computeLayout(view);
  fitCount = 0;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::Begin("dialog", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoNav);
  ImDrawList* dl = ImGui::GetWindowDrawList();

  // Caption bar: the window's title, drawn by us since the window has no frame.
  dl->AddRectFilledMultiColor(ImVec2(0, 0), ImVec2(io.DisplaySize.x, kCaptionHeight),
                              IM_COL32(40, 20, 90, 255), IM_COL32(20, 90, 130, 255),
                              IM_COL32(20, 90, 130, 255), IM_COL32(40, 20, 90, 255));
  dl->AddText(ImVec2(6, (kCaptionHeight - ImGui::GetFontSize()) * 0.5f), IM_COL32_WHITE, "VORN");

  ImGui::SetCursorPos(ImVec2(pictureX(), kCaptionHeight + kPictureY));
  ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(pictureTexture)),
               ImVec2(kPictureW, kPictureH));

  drawList(dialogModeList, "##modes", view.modeTexts, view.modeCount, view.modeSelected,
           &lastModeSelected);
  drawList(dialogAspectList, "##aspect", view.aspectTexts, view.aspectCount, view.aspectSelected,
           &lastAspectSelected);
  drawCheck(dialogFullscrBox, kCaptions[dialogFullscrBox], view.fullscr);
  drawCheck(dialogLoopBox, kCaptions[dialogLoopBox], view.loop);
  drawButton(dialogExitButton, kCaptions[dialogExitButton]);
  drawButton(dialogRunButton, kCaptions[dialogRunButton]);
  drawCheck(dialogFsaaBox, kCaptions[dialogFsaaBox], view.fsaa);
  if (view.warning)
    dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(kNoteMargin, layout.warningY),
                kNoteColour, view.warning, nullptr, layout.warningWidth);
  drawCheck(dialogGentleBox, kCaptions[dialogGentleBox], view.gentle);
  if (view.note) {
    dl->AddText(ImVec2(kNoteMargin, layout.noteY), kNoteColour, view.note);
    recordFit(dialogFsaaBox, view.note, layout.clientWidth - 2.0f * kNoteMargin);
  }

  outline(view.defaultButton, kFrameColour, 2.0f, 1.0f);
  outline(view.focus, kFocusColour, 1.0f, 2.0f);
  dl->AddRect(ImVec2(0, 0), io.DisplaySize, kFrameColour);

  ImGui::End();
  ImGui::Render();
  glViewport(0, 0, static_cast<int>(io.DisplaySize.x), static_cast<int>(io.DisplaySize.y));
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
  SDL_GL_SwapWindow(window);
}

// ---- input --------------------------------------------------------------------------------
bool translateKey(const SDL_KeyboardEvent& k, PlatformDialogKey* key) {
  switch (k.keysym.sym) {
    case SDLK_TAB: *key = (k.keysym.mod & KMOD_SHIFT) ? dialogKeyBackTab : dialogKeyTab; return true;
    case SDLK_UP:
    case SDLK_LEFT: *key = dialogKeyUp; return true;
    case SDLK_DOWN:
    case SDLK_RIGHT: *key = dialogKeyDown; return true;
    case SDLK_HOME: *key = dialogKeyHome; return true;
    case SDLK_END: *key = dialogKeyEnd; return true;
    case SDLK_SPACE: *key = dialogKeySpace; return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: *key = dialogKeyEnter; return true;
    default: return false;
  }
}

void handle(const SDL_Event& e) {
  if (e.type == SDL_KEYDOWN) {
    PlatformDialogKey key;
    if (translateKey(e.key, &key)) {
      PlatformDialogInput in{};
      in.isKey = true;
      in.key = key;
      pending.push_back(in);
    }
    return;
  }
  if (e.type == SDL_QUIT) {
    // Closing the window is switched off, so a quit here is Ctrl+C or SIGTERM: leave as "Exit"
    // does, instead of a dialog that can only be killed.
    PlatformDialogInput in{};
    in.isKey = false;
    in.control = dialogExitButton;
    in.item = -1;
    pending.push_back(in);
    return;
  }
  if (e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT) return;
  if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) return;
  ImGui_ImplSDL2_ProcessEvent(&e);
}

}  // namespace

PlatformDialogStatus platformDialogOpen(const char* caption) {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  // The template's size for now: the first frame measures the texts and sizes the window before
  // it is shown.
  int w = static_cast<int>(kClientUnitsW * kUnitX + 0.5f),
      h = static_cast<int>(kClientUnitsH * kUnitY + 0.5f) + kCaptionHeight;
  window = SDL_CreateWindow(caption, SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                            SDL_WINDOWPOS_CENTERED_DISPLAY(0), w, h,
                            SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP |
                                SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_HIDDEN);
  if (!window) return dialogNoWindow;
  context = SDL_GL_CreateContext(window);
  if (!context || SDL_GL_MakeCurrent(window, context) != 0) {
    platformDialogClose();
    return dialogNoWindow;
  }
  SDL_GL_SetSwapInterval(1);
  SDL_SetWindowHitTest(window, hitTest, nullptr);  // drag by the caption; no effect elsewhere

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  imguiStarted = true;
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // The dialog's font: a plain sans serif when the system has one, else ImGui's own.
  const char* fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (std::FILE* f = std::fopen(fontPath, "rb")) {
    std::fclose(f);
    io.Fonts->AddFontFromFileTTF(fontPath, 12.0f);
  }
  styleDialog();
  sdlBackend = ImGui_ImplSDL2_InitForOpenGL(window, context);
  glBackend = sdlBackend && ImGui_ImplOpenGL2_Init();
  if (!glBackend) {
    platformDialogClose();
    return dialogNoControls;
  }
  PlatformDialogStatus picture = loadPicture();
  if (picture != dialogOpened) {
    platformDialogClose();
    return picture;
  }
  pending.clear();
  lastModeSelected = lastAspectSelected = -2;
  shown = false;
  return dialogOpened;
}

void platformDialogDraw(const PlatformDialogView& view) {
  if (!shown) {
    // One frame to measure the texts, then the window takes the layout's size, centred again.
    drawFrame(view);
    SDL_SetWindowSize(window, layout.clientWidth, layout.clientHeight + kCaptionHeight);
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(0));
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    shown = true;
  }
  drawFrame(view);
}

int platformDialogTextFits(const PlatformDialogTextFit** texts) {
  *texts = fits;
  return fitCount;
}

void platformDialogControlRect(PlatformDialogControl c, float rect[4]) {
  rect[0] = layout.pos[c].x;
  rect[1] = layout.pos[c].y;
  rect[2] = layout.size[c].x;
  rect[3] = layout.size[c].y;
}

void platformDialogSize(int* width, int* height) {
  *width = *height = 0;
  if (window) SDL_GetWindowSize(window, width, height);
}

void platformDialogWait(const PlatformDialogView& view, PlatformDialogInput* input) {
  // Inputs that arrived together are handed on one by one; the shell applies each before the
  // next, and the window shows the result once they are all taken.
  while (pending.empty()) {
    platformDialogDraw(view);
    if (!pending.empty()) break;
    SDL_Event e;
    // Wait for the viewer rather than drawing continuously; the timeout keeps hover effects
    // and a re-exposed window up to date.
    if (SDL_WaitEventTimeout(&e, 250)) {
      handle(e);
      while (SDL_PollEvent(&e)) handle(e);
    }
  }
  *input = pending.front();
  pending.pop_front();
}

void platformDialogClose() {
  if (pictureTexture) {
    glDeleteTextures(1, &pictureTexture);
    pictureTexture = 0;
  }
  if (glBackend) ImGui_ImplOpenGL2_Shutdown();
  if (sdlBackend) ImGui_ImplSDL2_Shutdown();
  if (imguiStarted) ImGui::DestroyContext();
  glBackend = sdlBackend = imguiStarted = false;
  if (context) {
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(context);
    context = nullptr;
  }
  if (window) {
    // Hidden, not destroyed: the window lives on, unseen, until the process ends. With
    // client-side decorations (libdecor: GNOME, weston) configure events arrive on their own
    // schedule, and one that reached the destroyed window crashed inside SDL 2.26 at the
    // display's first event.
    SDL_HideWindow(window);
    window = nullptr;
  }
  pending.clear();
  // Let the window system see the window go before the display opens, and drop what the dialog
  // left in the queue (the release of Enter, focus changes): none of it is for the display.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}
