# Shared by the offline end-to-end tests that write videos (sourced; the caller defines fail).

# expect_tagged FILE: players take untagged video as BT.709, so the stream says BT.709 colour
# space, primaries and transfer and limited ("tv") range outright; an MP4's index (moov) comes
# before its frames (mdat), so that a browser can play it as it loads.
expect_tagged() {
  local tags order
  tags=$(ffprobe -v error -select_streams v:0 -show_entries \
    stream=color_space,color_primaries,color_transfer,color_range -of default=nw=1 "$1" | sort |
    tr '\n' ' ')
  [ "$tags" = "color_primaries=bt709 color_range=tv color_space=bt709 color_transfer=bt709 " ] ||
    fail "$1: colour tags $tags"
  case $1 in
    *.mp4)
      order=$(ffprobe -v trace "$1" 2>&1 |
        sed -n "s/.*type:'\(moov\|mdat\)' parent:'root'.*/\1/p" | tr '\n' ' ')
      [ "$order" = "moov mdat " ] || fail "$1: top-level boxes in the order $order, expected moov first"
      ;;
  esac
}
