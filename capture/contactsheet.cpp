// The contact sheet: see capture/contactsheet.h.
#include "capture/contactsheet.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "capture/files.h"
#include "capture/session.h"
#include "capture/sheetfont.h"
#include "shell/errors.h"
#include "shell/progress.h"
#include "shell/shell.h"

// Draws 48 frames of the requested range into one RGB buffer held in memory, then writes it as a
// single PNG. The 60 fps grid is set first, and the range, the rendered frames and the label times
// all count in its frames. Each cell is rendered, read back, finished, copied and labelled in
// turn; the file is written only after the last.
int offlineRunContactSheet(const OfflineRequest& request) {
  if (request.out.empty()) vornUsageError("--contact-sheet needs a FILE.png");
  const int columns = 6, rows = 8, cells = columns * rows;
  const int fps = 60;
  offlineUseGrid(fps);
  int64_t first = 0, count = 0;
  offlineFrameRange(request, fps, &first, &count);
  // With no frames, every cell would land on first, a frame outside the range.
  if (count == 0) vornUsageError("--contact-sheet: the range holds no frame");
  const int w = windowWidth, h = windowHeight;
  const int scale = h >= 360 ? 2 : 1;
  const int label = 7 * scale + 6, gap = 4;
  // A 640x480 window gives 20-pixel label strips and a sheet of 3868x4036.
  const int sheetWidth = columns * (w + gap) + gap, sheetHeight = rows * (h + label + gap) + gap;
  std::vector<uint8_t> sheet(static_cast<size_t>(sheetWidth) * sheetHeight * 3, 24);
  VornProgress progress;
  vornProgressStart(&progress, "contact sheet", cells);
  std::vector<uint8_t> rgb;
  // Ranges under 48 frames repeat some: with 10, cells 0 to 4 all show the first.
  for (int i = 0; i < cells; ++i) {
    offlineStopIfInterrupted();
    // Cell i shows the middle of the i-th of 48 equal spans of the range.
    int64_t k = first + (2 * i + 1) * count / (2 * cells);
    offlineRenderGridFrame(k);
    offlineReadFrame(&rgb);
    offlineFinishFrame();
    int x0 = gap + (i % columns) * (w + gap), y0 = gap + (i / columns) * (h + label + gap);
    for (int y = 0; y < h; ++y)
      std::memcpy(&sheet[(static_cast<size_t>(y0 + y) * sheetWidth + x0) * 3], &rgb[y * w * 3],
                  static_cast<size_t>(w) * 3);
    // Label: song time in patterns and in minutes:seconds.
    double seconds = static_cast<double>(offlineFrameSample(k, fps)) / offlineSampleRate;
    char text[48];
    // At 65 seconds this reads "8.802p 1:05.0".
    std::snprintf(text, sizeof text, "%.3fp %d:%04.1f", seconds * 130.0 / 960.0,
                  static_cast<int>(seconds) / 60, std::fmod(seconds, 60.0));
    offlineSheetText(&sheet, sheetWidth, x0 + 2, y0 + h + 3, text, scale);
    vornProgressShow(&progress, i + 1);
  }
  offlineWritePng(request.out, sheet.data(), sheetWidth, sheetHeight);
  std::fprintf(stderr, "vorn: wrote %s (%d frames)\n", request.out.c_str(), cells);
  return 0;
}
