#!/usr/bin/env bash
# The data folder's search order, as a table: --data DIR, then $VORN_DATA, then ./data, then
# data/ beside the program, then share/vorn/ beside the program's folder. Every place is an
# empty folder of its own (or absent), so the first file the program opens fails and its
# error names the folder chosen; with none there the error names data/ and a note lists where
# the program looked. A copy of the program sits in a prefix of its own (P/bin/vorn).
set -euo pipefail
vorn=$1
out=$2/test-output/data_search
rm -rf "$out" && mkdir -p "$out/P/bin" "$out/cwd"
unset DISPLAY WAYLAND_DISPLAY VORN_DATA || true
fail() { echo "FAIL: $*" >&2; exit 1; }
# A copy, not a link: the program finds its folder through /proc/self/exe, which resolves links.
cp "$vorn" "$out/P/bin/vorn"

# Each row: which places exist (1) or not (0), in the order --data, VORN_DATA, ./data,
# bin/data, share/vorn, then the folder whose path the error must name.
rows=(
  "1 1 1 1 1 given"
  "1 0 0 0 0 given"
  "0 1 1 1 1 environment"
  "0 1 0 0 0 environment"
  "0 0 1 1 1 cwd"
  "0 0 1 0 0 cwd"
  "0 0 0 1 1 beside"
  "0 0 0 1 0 beside"
  "0 0 0 0 1 shared"
  "0 0 0 0 0 none"
)
declare -A place=(
  [given]=$out/given [environment]=$out/environment [cwd]=data [beside]=$out/P/bin/data
  [shared]=$out/P/share/vorn [none]=data
)
for row in "${rows[@]}"; do
  read -r given environment cwd beside shared expected <<<"$row"
  rm -rf "$out/given" "$out/environment" "$out/cwd/data" "$out/P/bin/data" "$out/P/share"
  [ "$given" = 1 ] && mkdir -p "$out/given"
  [ "$environment" = 1 ] && mkdir -p "$out/environment"
  [ "$cwd" = 1 ] && mkdir -p "$out/cwd/data"
  [ "$beside" = 1 ] && mkdir -p "$out/P/bin/data"
  [ "$shared" = 1 ] && mkdir -p "$out/P/share/vorn"
  args=(--frame 1 --out "$out/x.png" --size 16x16)
  [ "$given" = 1 ] && args+=(--data "$out/given/")
  environ=()
  [ "$environment" = 1 ] && environ+=(VORN_DATA="$out/environment")
  status=0
  (cd "$out/cwd" && env "${environ[@]}" timeout 120 "$out/P/bin/vorn" "${args[@]}") \
    2>"$out/err.txt" || status=$?
  [ "$status" = 1 ] || { cat "$out/err.txt" >&2; fail "row '$row': status $status, expected 1"; }
  grep -q "error opening file: ${place[$expected]}/[a-z0-9_]*\.[a-z]*\$" "$out/err.txt" ||
    { cat "$out/err.txt" >&2; fail "row '$row': the error does not name ${place[$expected]}/"; }
  if [ "$expected" = none ]; then
    grep -qF "looked in ./data, $out/P/bin/data and $out/P/share/vorn" "$out/err.txt" ||
      { cat "$out/err.txt" >&2; fail "row '$row': no note of the places searched"; }
  else
    ! grep -q "no data folder found" "$out/err.txt" || fail "row '$row': a note though a folder was found"
  fi
  [ ! -e "$out/x.png" ] || fail "row '$row': a picture was written from an empty folder"
  echo "data search: $row ok"
done
