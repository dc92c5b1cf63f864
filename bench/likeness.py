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
while the smoothed level of the gentle one does not.)"""

import argparse
import json
import subprocess
import sys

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
    n, g = cells(normal), cells(gentle)
    correlations = [ncc(a, b) for a, b in zip(n, g)]
    contrast = float(np.mean([c.std() for c in g]) / np.mean([c.std() for c in n]))
    brightness = float(np.mean([c.mean() for c in g]) / np.mean([c.mean() for c in n]))
    return {"ncc": [round(c, 3) for c in correlations], "ncc_least": round(min(correlations), 3),
            "contrast": round(contrast, 3), "brightness": round(brightness, 3)}


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("normal", help="contact sheet of the normal piece")
    parser.add_argument("gentle", help="contact sheet of the version with fewer flashes")
    parser.add_argument("--ncc", type=float, default=0.9)
    parser.add_argument("--positions", type=int, default=20)
    parser.add_argument("--share", type=float, default=0.75)
    args = parser.parse_args(argv)
    try:
        normal, gentle = read_png(args.normal), read_png(args.gentle)
    except (subprocess.CalledProcessError, OSError, KeyError, IndexError, ValueError) as e:
        print(f"likeness: cannot read the sheets: {e}", file=sys.stderr)
        return 2
    if normal.shape != gentle.shape:
        print(f"likeness: the sheets differ in size ({normal.shape[1]}x{normal.shape[0]}, "
              f"{gentle.shape[1]}x{gentle.shape[0]})", file=sys.stderr)
        return 2
    r = compare(normal, gentle)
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
