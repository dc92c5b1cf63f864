#!/usr/bin/env python3
"""Flash analysis of a capture: general flashes, red flashes and extended flashing.

Reads a folder of PNG frames (a `vorn --capture DIR/`) or a video, through ffmpeg as raw RGB, and
applies the rule broadcasters use (ITU-R BT.1702, Ofcom; WCAG 2.3.1 in the same terms):

- relative luminance from linearised sRGB: 0.2126 R + 0.7152 G + 0.0722 B;
- a pixel makes a transition when its luminance changes by at least 0.1 against its last extreme
  in the other direction, the darker of the two states being below 0.8;
- the picture makes a transition when at least 25 % of its pixels have made one in the same
  direction since the picture's last transition the other way;
- more than six transitions (three flashes) in any one second fail;
- saturated red (R / (R + G + B) >= 0.8 in linear light) is counted apart: a red transition is a
  change of at least 20 in (R - G - B) x 320 (sRGB values 0..1) where one state is saturated red;
  more than six red transitions in a second fail;
- extended flashing: a frame whose one-second window holds four transitions or more is flashing;
  more than four seconds of flashing frames within any five seconds fail.

Frames are counted at the rate they are shown: --step 2 reads every other frame of a 60 fps capture
as the 30 fps one. Exit status 0 when everything passes, 1 on any failure (or when the worst
second holds more than --margin transitions), 2 on a usage or reading error.
"""

import argparse
import glob
import json
import os
import subprocess
import sys

import numpy as np

LUMINANCE_STEP = 0.1
DARKER_BELOW = 0.8
AREA = 0.25
RED_STEP = 20.0
RED_SATURATION = 0.8
LIMIT = 6             # transitions a second; more fail
EXTENDED_COUNT = 4    # transitions a second that make a frame "flashing"
EXTENDED_SPAN = 5.0   # seconds
EXTENDED_SHARE = 0.8  # of the span


def linear(srgb):
    """sRGB values 0..1 to linear light."""
    return np.where(srgb <= 0.04045, srgb / 12.92, ((srgb + 0.055) / 1.055) ** 2.4)


class Transitions:
    """Per-pixel transitions of one quantity, and the picture's transitions from them.

    step: the change that makes a transition; darker_below: the darker state must lie below it
    (None: no such condition); area: the share of the pixels that makes a picture transition."""

    def __init__(self, step, darker_below, area):
        self.step = step
        self.darker_below = darker_below
        self.area = area
        self.lo = self.hi = None
        self.direction = None  # per pixel: +1 after a rise, -1 after a fall, 0 before any
        self.stamp = None      # per pixel: the frame of its last transition
        self.picture_direction = 0
        self.picture_frame = -1  # the frame of the picture's last transition

    def add(self, index, value):
        """Feeds frame `index`; returns +1 or -1 when the picture makes a transition, else 0."""
        if self.lo is None:
            self.lo = value.copy()
            self.hi = value.copy()
            self.direction = np.zeros(value.shape, np.int8)
            self.stamp = np.full(value.shape, -1, np.int64)
            return 0
        lo = np.minimum(self.lo, value)
        hi = np.maximum(self.hi, value)
        rise = (self.direction <= 0) & (value - lo >= self.step)
        fall = (self.direction >= 0) & (hi - value >= self.step)
        if self.darker_below is not None:
            rise &= lo < self.darker_below
            fall &= value < self.darker_below
        # A pixel that could go either way (no transition yet) goes the way of its larger change.
        both = rise & fall
        if both.any():
            up = (value - lo) >= (hi - value)
            rise &= ~both | up
            fall &= ~both | ~up
        changed = rise | fall
        self.direction[rise] = 1
        self.direction[fall] = -1
        self.stamp[changed] = index
        lo[changed] = value[changed]
        hi[changed] = value[changed]
        self.lo, self.hi = lo, hi
        for sign in (1, -1):
            if self.picture_direction == sign:
                continue
            moved = np.count_nonzero((self.direction == sign) & (self.stamp > self.picture_frame))
            if moved >= self.area * value.size:
                self.picture_direction = sign
                self.picture_frame = index
                return sign
        return 0


def window_counts(events, fps):
    """For every frame, the transitions within the one second (fps frames) that ends with it."""
    cumulative = np.cumsum(events)
    shifted = np.concatenate([np.zeros(fps, cumulative.dtype), cumulative[:-fps]]) \
        if len(cumulative) > fps else np.zeros(len(cumulative), cumulative.dtype)
    return cumulative - shifted[:len(cumulative)]


def analyse(frames, fps, offset=0.0):
    """frames: an iterable of H x W x 3 uint8 RGB arrays at fps frames a second. Returns a dict of
    the figures (times in seconds, from `offset` for the first frame)."""
    general = Transitions(LUMINANCE_STEP, DARKER_BELOW, AREA)
    red = Transitions(RED_STEP, None, AREA)
    weights = np.array([0.2126, 0.7152, 0.0722], np.float32)
    general_events, red_events = [], []
    count = 0
    for index, frame in enumerate(frames):
        srgb = frame.reshape(-1, 3).astype(np.float32) / 255.0
        light = linear(srgb)
        luminance = light @ weights
        total = light.sum(axis=1)
        saturated = light[:, 0] >= RED_SATURATION * np.maximum(total, 1e-12)
        saturated &= total > 0
        redness = np.where(saturated, np.maximum(srgb[:, 0] - srgb[:, 1] - srgb[:, 2], 0) * 320,
                           0.0).astype(np.float32)
        general_events.append(general.add(index, luminance) != 0)
        red_events.append(red.add(index, redness) != 0)
        count += 1
    if count == 0:
        raise ValueError("no frames")
    general_events = np.array(general_events, np.int64)
    red_events = np.array(red_events, np.int64)
    windows = window_counts(general_events, fps)
    red_windows = window_counts(red_events, fps)
    failing = windows > LIMIT
    red_failing = red_windows > LIMIT
    flashing = (windows >= EXTENDED_COUNT).astype(np.int64)
    span = int(round(EXTENDED_SPAN * fps))
    flashing_in_span = window_counts(flashing, span)
    extended = (flashing_in_span > EXTENDED_SHARE * span) & ~failing

    def seconds(mask):
        return sorted({int(offset + i / fps) for i in np.flatnonzero(mask)})

    worst = int(np.argmax(windows))
    red_worst = int(np.argmax(red_windows))
    per_second = []
    for start in range(0, count, fps):
        per_second.append(int(general_events[start:start + fps].sum()))

    def window_start(i):
        return round(offset + max(0, i - fps + 1) / fps, 3)

    return {
        "frames": count,
        "fps": fps,
        "seconds": round(count / fps, 3),
        "transitions": int(general_events.sum()),
        "worst": int(windows[worst]),
        "worst_at": window_start(worst),
        "failing_frames": int(failing.sum()),
        "failing_seconds": seconds(failing),
        "red_transitions": int(red_events.sum()),
        "red_worst": int(red_windows[red_worst]),
        "red_worst_at": window_start(red_worst),
        "red_failing_frames": int(red_failing.sum()),
        "red_failing_seconds": seconds(red_failing),
        "extended_frames": int(extended.sum()),
        "extended_seconds": seconds(extended),
        "per_second": per_second,
    }


# ---- reading ---------------------------------------------------------------------------------

def probe_size(path):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
         "stream=width,height,avg_frame_rate", "-of", "json", path],
        check=True, capture_output=True, text=True).stdout
    stream = json.loads(out)["streams"][0]
    rate = stream.get("avg_frame_rate", "0/1")
    num, _, den = rate.partition("/")
    fps = float(num) / float(den or 1) if float(den or 1) else 0.0
    return int(stream["width"]), int(stream["height"]), fps


def read_frames(path, step=1, size=None):
    """Yields RGB frames of a folder of PNGs (in name order) or a video; every step-th frame.
    size: (w, h) to scale to (area average), or None. Returns (generator, fps of the source)."""
    if os.path.isdir(path):
        names = sorted(glob.glob(os.path.join(path, "*.png")))
        if not names:
            raise ValueError(f"{path}: no PNG frames")
        width, height, _ = probe_size(names[0])
        fps = 0.0
        # The frames in name order (ffmpeg's glob sorts them), one picture a frame.
        pattern = os.path.join(glob.escape(path), "*.png")
        source = ["-f", "image2", "-pattern_type", "glob", "-framerate", "60", "-i", pattern]
    else:
        width, height, fps = probe_size(path)
        source = ["-i", path]
    filters = ["-vsync", "passthrough"]
    if size:
        filters += ["-vf", f"scale={size[0]}:{size[1]}:flags=area"]
        width, height = size
    command = ["ffmpeg", "-v", "error", "-nostdin"] + source + filters + \
        ["-f", "rawvideo", "-pix_fmt", "rgb24", "-"]

    def frames():
        process = subprocess.Popen(command, stdout=subprocess.PIPE)
        frame_bytes = width * height * 3
        index = 0
        while True:
            data = process.stdout.read(frame_bytes)
            if len(data) < frame_bytes:
                break
            if index % step == 0:
                yield np.frombuffer(data, np.uint8).reshape(height, width, 3)
            index += 1
        process.stdout.close()
        if process.wait() != 0:
            raise ValueError(f"{path}: ffmpeg could not read it")
    return frames(), fps


def report(figures, out):
    f = figures
    print(f"frames: {f['frames']} at {f['fps']} fps ({f['seconds']} s)", file=out)
    print(f"transitions: {f['transitions']}; worst one-second window: {f['worst']} "
          f"transitions from {f['worst_at']} s (the limit is {LIMIT})", file=out)
    print(f"failing frames: {f['failing_frames']} in {len(f['failing_seconds'])} seconds"
          + (f" ({spans(f['failing_seconds'])})" if f['failing_seconds'] else ""), file=out)
    print(f"red transitions: {f['red_transitions']}; worst {f['red_worst']} from "
          f"{f['red_worst_at']} s; red failing frames: {f['red_failing_frames']}", file=out)
    print(f"extended flashing: {f['extended_frames']} frames"
          + (f" ({spans(f['extended_seconds'])})" if f['extended_seconds'] else ""), file=out)
    print("transitions per second: " + " ".join(str(n) for n in f["per_second"]), file=out)


def spans(seconds):
    """[3, 4, 5, 9] -> '3-5 s, 9 s'"""
    parts, start = [], None
    for i, s in enumerate(seconds):
        if start is None:
            start = s
        if i + 1 == len(seconds) or seconds[i + 1] != s + 1:
            parts.append(f"{start}-{s} s" if s != start else f"{s} s")
            start = None
    return ", ".join(parts)


def main(argv=None):
    parser = argparse.ArgumentParser(
        description="Flash analysis of a capture (folder of PNG frames or a video).")
    parser.add_argument("capture", help="folder of PNG frames (vorn --capture DIR/) or a video")
    parser.add_argument("--fps", type=float, default=0,
                        help="the capture's frame rate (default: the video's, 60 for a folder)")
    parser.add_argument("--step", type=int, default=1,
                        help="read every N-th frame: 2 shows a 60 fps capture at 30 fps")
    parser.add_argument("--start", type=float, default=0.0,
                        help="song time of the first frame in seconds, for the times printed")
    parser.add_argument("--size", help="analyse at WxH (area average), e.g. 160x90")
    parser.add_argument("--margin", type=int, default=LIMIT,
                        help="fail when any second holds more than N transitions (default 6)")
    parser.add_argument("--json", action="store_true", help="print the figures as JSON")
    args = parser.parse_args(argv)
    if args.step < 1:
        parser.error("--step must be at least 1")
    size = None
    if args.size:
        try:
            w, h = args.size.lower().split("x")
            size = (int(w), int(h))
        except ValueError:
            parser.error(f"--size: '{args.size}' is not WxH")
    try:
        frames, source_fps = read_frames(args.capture, args.step, size)
        fps = args.fps or source_fps or 60.0
        shown = fps / args.step
        if abs(shown - round(shown)) > 1e-6:
            raise ValueError(f"{fps} fps read every {args.step} frames is no whole rate")
        figures = analyse(frames, int(round(shown)), args.start)
    except (ValueError, OSError, subprocess.CalledProcessError) as e:
        print(f"flashes: {e}", file=sys.stderr)
        return 2
    if args.json:
        json.dump(figures, sys.stdout)
        print()
    else:
        report(figures, sys.stdout)
    failed = figures["failing_frames"] or figures["red_failing_frames"] or \
        figures["extended_frames"] or figures["worst"] > args.margin
    print("FAIL" if failed else "PASS", file=sys.stderr if args.json else sys.stdout)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
