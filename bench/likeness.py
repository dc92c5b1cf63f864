#!/usr/bin/python3
"""Whether the version with fewer flashes is still the piece: two contact sheets of the same
range and cell size (`vorn --contact-sheet A.png --size 160x90` and the same with --gentle)
compared cell by cell, in grey (0.299 R + 0.587 G + 0.114 B of the sRGB values, 0..1).

For each of the 48 positions: the normalised cross-correlation of the two grey frames (how alike
they are composed), and over all positions the contrast (the grey values' standard deviation,
averaged over the cells) and the mean brightness of the gentle sheet against the normal one.
Exit status 1 when fewer than --positions (20) of the 48 positions correlate at --ncc (0.9) or
more, or either share is below --share (0.75); 2 on a reading error. (Not every position can:
where the normal piece's bass level dips for a frame, its picture goes dark for that frame,
while the smoothed level of the gentle one does not.)

--vorn PROGRAM renders both versions' frames itself, at --count (20) evenly spaced positions
(the middles of equal spans of the song's 60 fps grid), and compares them the same way.
--captures compares two whole captures (folders of frames or videos) of the same span and size:
the gentle frames' contrast and mean brightness against the normal ones', over every --every-th
frame."""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

COLUMNS, ROWS, GAP = 6, 8, 4


def read_png(path):
    info = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                           "stream=width,height", "-of", "json", path],
                          check=True, capture_output=True, text=True).stdout
    stream = json.loads(info)["streams"][0]
    w, h = int(stream["width"]), int(stream["height"])
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt",
                          "rgb24", "-"], check=True, capture_output=True).stdout
    return np.frombuffer(raw, np.uint8).reshape(h, w, 3)


def cells(sheet):
    """The 48 frames of a contact sheet, in grey: the cell size follows from the sheet's width
    (6 columns with 4-pixel gaps) and height (8 rows, each with its label of 13 or 20 pixels)."""
    height, width, _ = sheet.shape
    w = (width - GAP) // COLUMNS - GAP
    row = (height - GAP) // ROWS - GAP  # h + label
    h = row - (20 if row - 20 >= 360 else 13)
    grey = sheet.astype(np.float64) @ np.array([0.299, 0.587, 0.114]) / 255.0
    out = []
    for i in range(COLUMNS * ROWS):
        x0 = GAP + (i % COLUMNS) * (w + GAP)
        y0 = GAP + (i // COLUMNS) * (row + GAP)
        out.append(grey[y0:y0 + h, x0:x0 + w])
    return out


def ncc(a, b):
    a = a - a.mean()
    b = b - b.mean()
    d = np.sqrt((a * a).sum() * (b * b).sum())
    return float((a * b).sum() / d) if d > 0 else 1.0


def compare(normal, gentle):
    return compare_frames(cells(normal), cells(gentle))


def compare_frames(n, g):
    correlations = [ncc(a, b) for a, b in zip(n, g)]
    contrast = float(np.mean([c.std() for c in g]) / np.mean([c.std() for c in n]))
    brightness = float(np.mean([c.mean() for c in g]) / np.mean([c.mean() for c in n]))
    return {"ncc": [round(c, 3) for c in correlations], "ncc_least": round(min(correlations), 3),
            "contrast": round(contrast, 3), "brightness": round(brightness, 3)}


SONG_FRAMES = 15065  # the 60 fps grid of the whole song (251.077 s)


def positions(count):
    """The frames of the 60 fps grid at the middles of `count` equal spans of the song, as the
    contact sheet picks its 48: frame (2i + 1) x 15065 / (2 count), i = 0 .. count - 1."""
    return [(2 * i + 1) * SONG_FRAMES // (2 * count) for i in range(count)]


def render(vorn, data, size, frame, gentle, out):
    path = os.path.join(out, f"{'gentle' if gentle else 'normal'}-{frame:06d}.png")
    cmd = [vorn, "--frame", f"{frame / 60:.6f}", "--size", size, "--out", path]
    if data:
        cmd += ["--data", data]
    if gentle:
        cmd.append("--gentle")
    subprocess.run(cmd, check=True, capture_output=True,
                   env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
    grey = read_png(path).astype(np.float64) @ np.array([0.299, 0.587, 0.114]) / 255.0
    return grey


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("normal", nargs="?", help="contact sheet of the normal piece")
    parser.add_argument("gentle", nargs="?",
                        help="contact sheet of the version with fewer flashes")
    parser.add_argument("--vorn", help="instead of two sheets: render both versions' frames "
                        "with this program at --count evenly spaced positions")
    parser.add_argument("--count", type=int, default=20,
                        help="with --vorn: the positions, the middles of COUNT equal spans")
    parser.add_argument("--data", help="with --vorn: its --data folder")
    parser.add_argument("--size", default="160x90", help="with --vorn: the frames' size")
    parser.add_argument("--out", help="with --vorn: folder for the frames (default: temporary)")
    parser.add_argument("--captures", action="store_true",
                        help="NORMAL and GENTLE are folders of frames (vorn --capture DIR/) of the "
                        "same span and size: contrast and brightness over all their frames")
    parser.add_argument("--every", type=int, default=1,
                        help="with --captures: read every N-th frame")
    parser.add_argument("--ncc", type=float, default=0.9)
    parser.add_argument("--positions", type=int, default=20)
    parser.add_argument("--share", type=float, default=0.75)
    args = parser.parse_args(argv)
    if args.vorn:
        return main_render(args)
    if not args.normal or not args.gentle:
        parser.error("two contact sheets, or --vorn")
    if args.captures:
        return main_captures(args)
    try:
        normal, gentle = read_png(args.normal), read_png(args.gentle)
    except (subprocess.CalledProcessError, OSError, KeyError, IndexError, ValueError) as e:
        print(f"likeness: cannot read the sheets: {e}", file=sys.stderr)
        return 2
    if normal.shape != gentle.shape:
        print(f"likeness: the sheets differ in size ({normal.shape[1]}x{normal.shape[0]}, "
              f"{gentle.shape[1]}x{gentle.shape[0]})", file=sys.stderr)
        return 2
    return verdict(compare(normal, gentle), args)


def main_render(args):
    out = args.out or tempfile.mkdtemp(prefix="likeness-")
    os.makedirs(out, exist_ok=True)
    frames = positions(args.count)
    n, g = [], []
    try:
        for k in frames:
            n.append(render(args.vorn, args.data, args.size, k, False, out))
            g.append(render(args.vorn, args.data, args.size, k, True, out))
    except (subprocess.CalledProcessError, OSError, KeyError, IndexError, ValueError) as e:
        print(f"likeness: cannot render frame {k}: {e}", file=sys.stderr)
        return 2
    finally:
        if not args.out:
            shutil.rmtree(out, ignore_errors=True)
    print(f"positions (frames of the 60 fps grid): {' '.join(str(k) for k in frames)}")
    return verdict(compare_frames(n, g), args)


def main_captures(args):
    """The grey frames' spread and mean over the whole of two captures, gentle against normal."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from flashes import read_frames
    weights = np.array([0.299, 0.587, 0.114], np.float32) / 255.0
    figures = {}
    try:
        for which, path in (("normal", args.normal), ("gentle", args.gentle)):
            frames, _ = read_frames(path, args.every)
            spread, mean = [], []
            for frame in frames:
                grey = frame.astype(np.float32) @ weights
                spread.append(float(grey.std()))
                mean.append(float(grey.mean()))
            figures[which] = (len(spread), np.mean(spread), np.mean(mean))
    except (OSError, ValueError, subprocess.CalledProcessError) as e:
        print(f"likeness: cannot read the captures: {e}", file=sys.stderr)
        return 2
    if figures["normal"][0] != figures["gentle"][0]:
        print("likeness: the captures hold different numbers of frames", file=sys.stderr)
        return 2
    contrast = figures["gentle"][1] / figures["normal"][1]
    brightness = figures["gentle"][2] / figures["normal"][2]
    print(f"{figures['normal'][0]} frames: contrast {100 * contrast:.1f} %, mean brightness "
          f"{100 * brightness:.1f} % of the normal piece's (at least {100 * args.share:.0f} %)")
    ok = contrast >= args.share and brightness >= args.share
    print("PASS" if ok else "FAIL")
    return 0 if ok else 1


def verdict(r, args):
    print(f"correlation per position: {' '.join(f'{c:.2f}' for c in r['ncc'])}")
    alike = sum(c >= args.ncc for c in r["ncc"])
    print(f"{alike} of {len(r['ncc'])} positions correlate at {args.ncc} or more (at least "
          f"{args.positions}); the least {r['ncc_least']:.3f}; contrast "
          f"{100 * r['contrast']:.0f} %, mean brightness {100 * r['brightness']:.0f} % of the "
          f"normal piece's (at least {100 * args.share:.0f} %)")
    ok = alike >= args.positions and r["contrast"] >= args.share and \
        r["brightness"] >= args.share
    print("PASS" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
