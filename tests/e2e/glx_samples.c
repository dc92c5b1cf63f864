/* What the X display offers for antialiasing, asked of GLX directly (not through SDL, which the
   program uses): the most samples of any window frame-buffer configuration with 8-bit RGBA, a
   depth buffer and double buffering, the kind a multisampled display window asks for.
   Prints that number (0 when no such configuration is multisampled) and exits 0; exits 1
   without a display or GLX. The end-to-end tests compare the program's behaviour with it.
   Usage: vorn_glx_samples */
#include <stdio.h>

#include <GL/glx.h>
#include <X11/Xlib.h>

int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "vorn_glx_samples: no X display\n");
    return 1;
  }
  int errorBase, eventBase;
  if (!glXQueryExtension(display, &errorBase, &eventBase)) {
    fprintf(stderr, "vorn_glx_samples: the display has no GLX\n");
    return 1;
  }
  const int wanted[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                        GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8,
                        GLX_DEPTH_SIZE, 16, GLX_DOUBLEBUFFER, True, None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), wanted, &count);
  int most = 0;
  for (int i = 0; i < count; ++i) {
    int buffers = 0, samples = 0;
    glXGetFBConfigAttrib(display, configs[i], GLX_SAMPLE_BUFFERS, &buffers);
    glXGetFBConfigAttrib(display, configs[i], GLX_SAMPLES, &samples);
    if (buffers > 0 && samples > most) most = samples;
  }
  if (configs) XFree(configs);
  XCloseDisplay(display);
  printf("%d\n", most);
  return 0;
}
