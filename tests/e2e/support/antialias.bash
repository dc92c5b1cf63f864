# What the X display offers a window for antialiasing, asked of GLX by tests/e2e/glx_samples.c
# (not through SDL, as the program asks), and what the program must then do with its defaults.
# Sourced by the end-to-end scripts; the line it prints says which kind of display the run had,
# so that neither kind is ever tested silently.
#   display_antialias BUILD   sets DISPLAY_SAMPLES (0: no multisampled format at all),
#                             DISPLAY_FSAA (1 with a 4-sample format, else 0) and FSAA_TITLE, the
#                             display window's title with the defaults
# The texts the program uses for such a display:
NO_FSAA_LINE="vorn: no 4x antialiasing on this display: playing without FSAA (--fsaa asks for it anyway)"
NO_FSAA_FATAL="Did not find any suitable pixelformats with multisampling, try without FSAA"

display_antialias() {
  local tool=$1/tests/vorn_glx_samples
  [ -x "$tool" ] || { echo "FAIL: $tool is not built" >&2; exit 1; }
  DISPLAY_SAMPLES=$("$tool") || { echo "FAIL: vorn_glx_samples cannot ask the display" >&2; exit 1; }
  if [ "$DISPLAY_SAMPLES" -ge 4 ]; then
    DISPLAY_FSAA=1
    FSAA_TITLE="VORN (FSAA)"
    echo "this display offers ${DISPLAY_SAMPLES}x antialiasing: FSAA by default" >&2
  else
    DISPLAY_FSAA=0
    FSAA_TITLE="VORN"
    echo "this display offers no 4x antialiasing (at most $DISPLAY_SAMPLES samples): no FSAA by default" >&2
  fi
}
