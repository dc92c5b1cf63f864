# Shared by the end-to-end tests on Linux and under Wine (sourced; the caller defines fail).

# expect_picture_box FILE LABEL: the lit picture's bounding box in a screenshot (the grain lights
# every pixel of the picture, the bars are exactly black) has the shape 16:9 within 2 %, is
# centred (to a pixel each way) and touches two opposite edges: the whole 16:9 picture, as large
# as fits, undistorted. Prints the box as WxH+X+Y.
expect_picture_box() {
  local file=$1 label=$2 box size w h x y sw sh
  size=$(identify -format '%wx%h' "$file") || fail "$label: $file is no picture"
  sw=${size%x*} sh=${size#*x}
  box=$(convert "$file" -fuzz 0 -trim -format '%wx%h%O' info:) || fail "$label: no box in $file"
  read -r w h x y < <(echo "$box" | sed -E 's/^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$/\1 \2 \3 \4/')
  [ -n "$y" ] || fail "$label: unreadable box '$box' in $file"
  awk -v w="$w" -v h="$h" 'BEGIN { r = (w / h) / (16 / 9); exit !(r > 0.98 && r < 1.02) }' ||
    fail "$label: the picture is ${w}x$h, not 16:9 ($file)"
  [ $(((sw - w - 2 * x) ** 2)) -le 4 ] && [ $(((sh - h - 2 * y) ** 2)) -le 4 ] ||
    fail "$label: the picture ${w}x$h+$x+$y is not centred in ${sw}x$sh ($file)"
  { [ "$x" -eq 0 ] && [ "$w" -eq "$sw" ]; } || { [ "$y" -eq 0 ] && [ "$h" -eq "$sh" ]; } ||
    fail "$label: the picture ${w}x$h+$x+$y touches no two opposite edges of ${sw}x$sh ($file)"
  echo "${w}x$h+$x+$y"
}
