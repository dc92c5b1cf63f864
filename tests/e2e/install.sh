#!/usr/bin/env bash
# cmake --install into a prefix of its own: the program, its data, the menu entry (checked by
# desktop-file-validate), the icons (PNG with alpha, square, at their folder's size) and the
# manual page (no groff warnings; every option of --help documented). Then the installed
# program, started from / with no data option, finds its data as bin/../share/vorn.
# Checked on each release: the install layout follows the release's CMake and desktop-file-utils.
# ctest-labels: every-release
set -euo pipefail
vorn=$1
build=$2
out=$build/test-output/install
rm -rf "$out" && mkdir -p "$out"
unset DISPLAY WAYLAND_DISPLAY VORN_DATA || true
fail() { echo "FAIL: $*" >&2; exit 1; }
prefix=$out/prefix

cmake --install "$build" --prefix "$prefix" >"$out/install.log" 2>&1 ||
  { cat "$out/install.log" >&2; fail "cmake --install failed"; }

[ -x "$prefix/bin/vorn" ] || fail "no bin/vorn"
for f in "$VORN_DATA_DIR"/*; do
  cmp -s "$f" "$prefix/share/vorn/$(basename "$f")" || fail "share/vorn/$(basename "$f") missing or different"
done
[ "$(ls "$prefix/share/vorn" | wc -l)" = "$(ls "$VORN_DATA_DIR" | wc -l)" ] || fail "extra files in share/vorn"

desktop=$prefix/share/applications/vorn.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects vorn.desktop"
grep -qx 'Exec=vorn' "$desktop" && grep -qx 'Icon=vorn' "$desktop" || fail "Exec or Icon not vorn"
grep -q '^Categories=.*Game;' "$desktop" || fail "no Game category"

sizes=0
for png in "$prefix"/share/icons/hicolor/*/apps/vorn.png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  # ImageMagick 6 (Debian 12) names the channels "srgba"; 7 (Debian 13) adds their count.
  got=$(identify -format '%wx%h %[channels]' "$png")
  [ "$got" = "$size srgba" ] || [ "$got" = "$size srgba 4.0" ] ||
    fail "$png is '$got', expected '$size srgba' (ImageMagick 7: '$size srgba 4.0')"
  sizes=$((sizes + 1))
done
[ "$sizes" -ge 5 ] || fail "only $sizes icon sizes"
[ -f "$prefix/share/icons/hicolor/48x48/apps/vorn.png" ] || fail "no 48x48 icon"
# Drawn, not blank: the middle is bright, the corners transparent.
convert "$prefix/share/icons/hicolor/64x64/apps/vorn.png" -format '%[fx:p{32,32}.r+p{32,32}.g] %[fx:p{0,0}.a]\n' info: \
  >"$out/pixels.txt"
read -r middle corner <"$out/pixels.txt"
awk -v m="$middle" -v c="$corner" 'BEGIN { exit !(m > 1.0 && c == 0) }' ||
  fail "icon middle $middle, corner alpha $corner"

page=$prefix/share/man/man6/vorn.6
[ -f "$page" ] || fail "no share/man/man6/vorn.6"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >"$out/page.txt") || true
[ -z "$warnings" ] || { echo "$warnings" >&2; fail "groff warnings in vorn.6"; }
grep -q "vorn $("$vorn" --version | awk 'NR == 1 { print $2 }')" "$page" || fail "vorn.6 has another version"
# Every option --help lists appears in the page (the rendered text, hyphens as typed).
options=$("$vorn" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ -n "$options" ] || fail "no options in --help"
for option in $options; do
  grep -q -- "$option" "$out/page.txt" || fail "vorn.6 does not document $option"
done
for section in "KEYS" "EXIT STATUS" "ENVIRONMENT" "FILES" "VORN_DATA"; do
  grep -q "^$section\|^ *$section" "$out/page.txt" || fail "vorn.6 has no $section"
done

# The installed program from /, no data option: bin/../share/vorn.
(cd / && timeout 300 "$prefix/bin/vorn" --frame 1p --out "$out/frame.png" --size 64x36) \
  2>"$out/err.txt" || { cat "$out/err.txt" >&2; fail "the installed program failed from /"; }
[ "$(identify -format '%wx%h' "$out/frame.png")" = 64x36 ] || fail "frame.png is not 64x36"
echo "install: ok"
