# The bad-data table's file cases (sourced): one data file missing, replaced by a damaged or odd
# picture, or by a damaged or odd song. Shared by the Linux program's test (e2e/baddata.sh) and
# the Windows program's under Wine (wine/baddata.sh), so that both meet the same table.
#
#   baddata_fixtures DATA FIXTURES CACHE MAKE_SONG
#       writes the fixtures into FIXTURES/jpegs and FIXTURES/songs, the slow ones (a large
#       picture, a long song) once into CACHE, linked as FIXTURES/cache
#   baddata_file_cases
#       prints the table, one case a line:
#         SECTION NAME FILES FIXTURE EXPECT T REGEX
#       FILES: the data files the case replaces (comma-separated); FIXTURE: their replacement,
#       relative to FIXTURES, or "-" to remove them; EXPECT: play (status 0, a picture) or fail
#       (status 1 and one "VORN: " line matching REGEX, which names the file and the problem,
#       with "/" as the path separator); T: the song position of the frame.

BADDATA_FILES="title.jpg darkener.jpg spiral2.jpg b1.jpg b2.jpg b3.jpg b4.jpg b5.jpg b6.jpg corona.jpg
magflow.jpg dustalpha.jpg dustdiskm.jpg quen_04c.jpg quen_05a.jpg dustcolor.jpg dustalpha2.jpg
lumbrix.ogg"

baddata_fixtures() {
  local data=$1 fix=$2 cache=$3 make_song=$4
  local J="$fix/jpegs" S="$fix/songs"
  mkdir -p "$J" "$S" "$cache"
  ln -sfn "$cache" "$fix/cache"
  : >"$J/empty.jpg"
  head -c "$(($(stat -c %s "$data/b3.jpg") / 2))" "$data/b3.jpg" >"$J/truncated.jpg"
  printf 'This is a text file, not a picture.\n' >"$J/text.jpg"
  convert "$data/b3.jpg" -colorspace Gray -type Grayscale "$J/grey.jpg"
  convert "$data/b3.jpg" -colorspace CMYK "$J/cmyk.jpg"
  convert "$data/b3.jpg" -interlace Plane "$J/progressive.jpg"
  convert -size 1x1 xc:'#ff8040' "$J/one.jpg"
  convert "$data/b3.jpg" -resize 300x200! "$J/npot.jpg"
  convert "$data/quen_04c.jpg" -resize 300x300! "$J/atlas-npot.jpg"
  convert "$data/quen_05a.jpg" -resize 128x128! "$J/alpha-128.jpg"
  convert "$data/quen_05a.jpg" -colorspace Gray -type Grayscale "$J/alpha-grey.jpg"
  if [ ! -s "$cache/big.jpg" ]; then
    # Made under a name of its own and moved into place: the page's tests share the cache.
    convert -size 8192x8192 gradient:'#204080-#f0c060' -quality 70 "$cache/$$-big.jpg"
    mv -f "$cache/$$-big.jpg" "$cache/big.jpg"
  fi
  identify "$J/grey.jpg" | grep -q Gray || echo "note: grey fixture is not greyscale"
  identify -verbose "$J/progressive.jpg" | grep -q 'Interlace: JPEG' || echo "note: not progressive"

  : >"$S/empty.ogg"
  head -c "$(($(stat -c %s "$data/lumbrix.ogg") / 2))" "$data/lumbrix.ogg" >"$S/truncated.ogg"
  head -c 200000 /dev/urandom >"$S/noise.ogg"
  sox -n -r 44100 -c 2 "$S/wave.wav" synth 2 sine 440 2>/dev/null
  "$make_song" "$S/mono.ogg" 40 44100 1
  "$make_song" "$S/48k.ogg" 40 48000 2
  "$make_song" "$S/short.ogg" 3 44100 2
  if [ ! -s "$cache/long.ogg" ]; then "$make_song" "$cache/long.ogg" 1230 22050 1; fi
}

baddata_file_cases() {
  local f
  for f in $BADDATA_FILES; do
    echo "missing missing-$f $f - fail 30 error opening file: .*/$f\$"
  done
  cat <<'TABLE'
pictures jpeg-empty b3.jpg jpegs/empty.jpg fail 30 error decoding image .*/b3\.jpg: .*[Ee]mpty
pictures jpeg-truncated b3.jpg jpegs/truncated.jpg fail 30 error decoding image .*/b3\.jpg: 
pictures jpeg-text b3.jpg jpegs/text.jpg fail 30 error decoding image .*/b3\.jpg: .*JPEG
pictures jpeg-cmyk b3.jpg jpegs/cmyk.jpg fail 30 error decoding image .*/b3\.jpg: CMYK
pictures jpeg-grey b3.jpg jpegs/grey.jpg play 30
pictures jpeg-progressive b3.jpg jpegs/progressive.jpg play 30
pictures jpeg-1x1 b3.jpg jpegs/one.jpg play 30
pictures jpeg-npot b3.jpg jpegs/npot.jpg play 30
pictures jpeg-8192 title.jpg cache/big.jpg play 30
pictures atlas-empty quen_04c.jpg jpegs/empty.jpg fail 30 error decoding image .*/quen_04c\.jpg: 
pictures atlas-cmyk dustalpha2.jpg jpegs/cmyk.jpg fail 30 error decoding image .*/dustalpha2\.jpg: CMYK
pictures atlas-grey-alpha quen_05a.jpg jpegs/alpha-grey.jpg play 30
pictures atlas-npot quen_04c.jpg,quen_05a.jpg jpegs/atlas-npot.jpg fail 30 blur atlas: picture .*/quen_04c\.jpg is 300x300, its sides must be powers of two
pictures atlas-alpha-size quen_05a.jpg jpegs/alpha-128.jpg fail 30 alpha picture .*/quen_05a\.jpg is 128x128 but colour picture .*/quen_04c\.jpg is 256x256
songs song-empty lumbrix.ogg songs/empty.ogg fail 30 Unknown file format: .*/lumbrix\.ogg$
songs song-truncated lumbrix.ogg songs/truncated.ogg fail 30 Error loading file: .*/lumbrix\.ogg$
songs song-noise lumbrix.ogg songs/noise.ogg fail 30 Unknown file format: .*/lumbrix\.ogg$
songs song-wav lumbrix.ogg songs/wave.wav fail 30 Unknown file format: .*/lumbrix\.ogg$
songs song-mono lumbrix.ogg songs/mono.ogg play 30
songs song-48k lumbrix.ogg songs/48k.ogg play 30
songs song-short lumbrix.ogg songs/short.ogg play 1
songs song-long lumbrix.ogg cache/long.ogg play 1200
TABLE
}

# baddata_prepare DIR FILES FIXTURE FIXTURES: in the case's copy of data/ (DIR), removes the
# case's files, or replaces them with the fixture (removed first, never written through: the
# copy may hold hard links to the real data/).
baddata_prepare() {
  local dir=$1 files=$2 fixture=$3 fix=$4 f
  for f in ${files//,/ }; do
    rm -f "$dir/$f"
    [ "$fixture" = - ] || cp "$fix/$fixture" "$dir/$f"
  done
}
