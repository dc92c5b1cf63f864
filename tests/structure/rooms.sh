#!/usr/bin/env bash
# The rooms call downwards: a file below never includes the header of a room above it (see
# docs/architecture.md). Each rule names the files it holds, by path pattern, and the include
# paths they may not name; a rule whose pattern matches no file fails too, so that a move
# cannot turn a rule into one that holds nothing. Includes only: a call needs its declaration,
# so a climb shows here unless a header passes the declaration on.
#   tests/structure/rooms.sh [SOURCE_DIR]
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root" || exit 1

# A line a rule: the files (an extended regular expression on the path), then the include
# paths they may not name (another), without blanks in either.
rules='
^(shell|engine|music|platform|fixedgl)/                        ^(app|capture|production)/
^production/                                                   ^(app|capture)/
^capture/                                                      ^app/
^engine/render/(renderstate|postprocess|framebuffers)\.cpp$    ^engine/render/compositor\.h$
^shell/capabilities\.cpp$                                      ^engine/
^shell/errors\.cpp$                                            ^shell/display\.h$
^shell/options\.cpp$                                           ^shell/dialog\.h$
^capture/(session|capture|files|encoder|sheetfont)\.cpp$       ^capture/(contactsheet|timedemo)\.h$
^capture/(session|files|encoder|sheetfont)\.cpp$               ^capture/capture\.h$
'

sources=$(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||')
failed=0
pairs=$(mktemp)
trap 'rm -f "$pairs"' EXIT
while read -r files banned; do
  [ -z "$files" ] && continue
  matched=$(echo "$sources" | grep -E "$files")
  if [ -z "$matched" ]; then
    echo "rooms: the rule for $files holds no file"
    failed=1
    continue
  fi
  # "file included" for every quoted include of the rule's files.
  # shellcheck disable=SC2086
  grep -HoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*"' $matched |
    sed -E 's/^([^:]*):.*"([^"]*)"$/\1 \2/' >"$pairs"
  if ! awk -v banned="$banned" '$2 ~ banned {
         print "rooms: " $1 " includes " $2 ", a room above it"; found = 1 }
       END { exit found }' "$pairs"; then
    failed=1
  fi
done <<< "$rules"
[ $failed = 0 ] && echo "rooms: every room includes only what lies below it"
exit $failed
