// The picture's rectangle in the window: see shell/shell.h.
#include "shell/options.h"
#include "shell/shell.h"

PictureRect vornPictureRect(int width, int height, float fraction) {
  PictureRect rect{0, 0, width, height};
  if (fraction <= 1.0f) {
    // Letterbox: the full width, `fraction` of the height, centred vertically, truncated toward
    // zero as the frames have always been made (a 16:10 window's bars may differ by a row). The
    // thousandth of a pixel keeps a height such as 480 x 0.90000004 = 432.00002 or a shape's
    // float rounding just under a whole row from losing that row.
    rect.y = static_cast<int>((1.0f - fraction) * height * 0.5);
    rect.height = static_cast<int>(static_cast<double>(height * fraction) + 1e-3);
  } else {
    // Pillarbox: the full height, 1 / `fraction` of the width, centred. A square-pixel 2560x1080
    // window gives 2560 / 1.3333334 = 1919.9999: the slack keeps that 1920.
    rect.width = static_cast<int>(width / static_cast<double>(fraction) + 1e-3);
    if (rect.width > width) rect.width = width;
    rect.x = (width - rect.width) / 2;
  }
  return rect;
}

PictureRect vornPicture() { return vornPictureRect(windowWidth, windowHeight, viewFraction); }

void vornFitPicture(bool squarePixels) {
  // Square pixels reach the eye in the window's own shape, whatever was chosen; only a
  // full-screen mode of another shape than the desktop's is shown at the shape the viewer
  // named, since the monitor may stretch it.
  if (squarePixels && windowWidth > 0 && windowHeight > 0)
    displayAspect = static_cast<float>(static_cast<double>(windowWidth) / windowHeight);
  viewFraction = vornViewFractionFor(displayAspect);
}
