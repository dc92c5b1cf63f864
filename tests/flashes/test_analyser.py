#!/usr/bin/python3
"""The flash analyser (bench/flashes.py) on synthetic captures with known answers.

Each case is a few seconds of small frames made here: whole-frame flashes at a rate, flashes
over part of the frame, a slow fade, a flicker of light greys, saturated red, sustained flashing.
The table says what the analyser must find; two cases go through ffmpeg from a folder of PNGs
and from a video, as `vorn --capture` writes them, and are read at 60 and at 30 fps."""

import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "bench"))
import flashes  # noqa: E402
import likeness  # noqa: E402

FPS = 60
W, H = 32, 18


def srgb_of_linear(y):
    """The 8-bit sRGB grey whose relative luminance is y."""
    y = np.asarray(y, np.float64)
    s = np.where(y <= 0.0031308, 12.92 * y, 1.055 * y ** (1 / 2.4) - 0.055)
    return np.round(np.clip(s, 0, 1) * 255).astype(np.uint8)


def square_wave(hz, seconds, low, high, share=1.0, colour=(1, 1, 1), background=0):
    """Frames that switch between the luminances low and high at `hz` flashes a second, over
    the left `share` of the frame (the rest stays at `background` luminance)."""
    frames = []
    columns = int(round(W * share))
    for i in range(int(seconds * FPS)):
        on = int(i * 2 * hz / FPS) % 2 == 1
        frame = np.zeros((H, W, 3), np.uint8)
        frame[:] = srgb_of_linear(background)
        level = srgb_of_linear(high if on else low)
        for c in range(3):
            frame[:, :columns, c] = level if colour[c] else 0
        frames.append(frame)
    return frames


def fade(seconds):
    """Black to white and back, once."""
    frames = []
    n = int(seconds * FPS)
    for i in range(n):
        y = 1 - abs(2 * i / (n - 1) - 1)
        frames.append(np.full((H, W, 3), srgb_of_linear(y), np.uint8))
    return frames


CASES = [
    # name, frames, general failure, red failure, extended failure
    ("2 Hz black and white, whole frame", square_wave(2, 3, 0, 1), False, False, False),
    ("5 Hz black and white, whole frame", square_wave(5, 3, 0, 1), True, False, False),
    ("5 Hz over 10 % of the frame", square_wave(5, 3, 0, 1, share=0.1), False, False, False),
    ("5 Hz over 30 % of the frame", square_wave(5, 3, 0, 1, share=0.3), True, False, False),
    ("slow fade black-white-black", fade(4), False, False, False),
    ("10 Hz flicker between greys 0.85 and 1.0", square_wave(10, 3, 0.85, 1.0), False, False,
     False),
    ("10 Hz flicker of 0.05 on black", square_wave(10, 3, 0.0, 0.05), False, False, False),
    ("5 Hz saturated red on black", square_wave(5, 3, 0, 1, colour=(1, 0, 0)), True, True,
     False),
    ("1 Hz saturated red on black", square_wave(1, 3, 0, 1, colour=(1, 0, 0)), False, False,
     False),
    ("2.5 Hz for 8 s: within the second, sustained", square_wave(2.5, 8, 0, 1), False, False,
     True),
]


class Fixtures(unittest.TestCase):
    def test_known_answers(self):
        for name, frames, general, red, extended in CASES:
            with self.subTest(name):
                f = flashes.analyse(iter(frames), FPS)
                self.assertEqual(f["failing_frames"] > 0, general, f)
                self.assertEqual(f["red_failing_frames"] > 0, red, f)
                self.assertEqual(f["extended_frames"] > 0, extended, f)
                self.assertEqual(f["frames"], len(frames))

    def test_counts_and_worst_window(self):
        # 5 Hz from black: the first rise at frame 6, a transition every 6 frames after it.
        f = flashes.analyse(iter(square_wave(5, 3, 0, 1)), FPS)
        self.assertEqual(f["worst"], 10)
        self.assertEqual(f["transitions"], 29)
        self.assertEqual(f["failing_seconds"], [0, 1, 2])  # the 7th transition at frame 42
        # Shown at 30 fps (every other frame) the same flashes are the same transitions.
        f30 = flashes.analyse(iter(square_wave(5, 3, 0, 1)[::2]), FPS // 2)
        self.assertEqual(f30["worst"], 10)
        self.assertEqual(f30["fps"], 30)
        # A quiet span, then flashing: the worst window is found where it is.
        frames = square_wave(0, 4, 0, 0) + square_wave(5, 2, 0, 1)
        f = flashes.analyse(iter(frames), FPS, offset=100.0)
        self.assertGreaterEqual(f["worst_at"], 104.0)
        self.assertLess(f["worst_at"], 105.0)
        self.assertTrue(all(s >= 104 for s in f["failing_seconds"]), f["failing_seconds"])
        self.assertEqual(f["per_second"][:4], [0, 0, 0, 0])

    def test_red_flashes_are_counted_apart(self):
        f = flashes.analyse(iter(square_wave(5, 3, 0, 1, colour=(1, 0, 0))), FPS)
        self.assertEqual(f["red_worst"], 10)
        white = flashes.analyse(iter(square_wave(5, 3, 0, 1)), FPS)
        self.assertEqual(white["red_transitions"], 0)


class Reading(unittest.TestCase):
    """Through ffmpeg, as captures are read: a folder of PNG frames and a video."""

    def write(self, frames, path):
        raw = b"".join(f.tobytes() for f in frames)
        subprocess.run(["ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                        f"{W}x{H}", "-r", str(FPS), "-i", "-", "-y"] + path, input=raw,
                       check=True)

    def run_analyser(self, *args):
        return subprocess.run([sys.executable, os.path.join(HERE, "..", "..", "bench",
                                                            "flashes.py")] + list(args),
                              capture_output=True, text=True)

    def test_folder_and_video(self):
        with tempfile.TemporaryDirectory() as work:
            failing, passing = os.path.join(work, "5hz"), os.path.join(work, "2hz")
            for folder, hz in ((failing, 5), (passing, 2)):
                os.mkdir(folder)
                self.write(square_wave(hz, 3, 0, 1), [os.path.join(folder, "frame%06d.png")])
            video = os.path.join(work, "5hz.mkv")
            self.write(square_wave(5, 3, 0, 1), ["-c:v", "ffv1", video])
            for args, status in (([failing], 1), ([passing], 0), ([failing, "--step", "2"], 1),
                                 ([video], 1), ([passing, "--margin", "3"], 1)):
                with self.subTest(" ".join(os.path.basename(a) for a in args)):
                    r = self.run_analyser(*args)
                    self.assertEqual(r.returncode, status, r.stdout + r.stderr)
            r = self.run_analyser(failing, "--json", "--step", "2")
            f = __import__("json").loads(r.stdout)
            self.assertEqual((f["frames"], f["fps"], f["worst"]), (90, 30, 10))
            r = self.run_analyser(os.path.join(work, "missing"))
            self.assertEqual(r.returncode, 2, r.stderr)


class Likeness(unittest.TestCase):
    """bench/likeness.py: where its evenly spaced positions lie, and whole captures compared."""

    def test_positions_are_the_middles_of_equal_spans(self):
        # The contact sheet's 48 cells: frame (2i + 1) x count / 96 of the song's 15065.
        self.assertEqual(likeness.positions(48), [(2 * i + 1) * 15065 // 96 for i in range(48)])
        twenty = likeness.positions(20)
        self.assertEqual((len(twenty), twenty[0], twenty[1], twenty[-1]), (20, 376, 1129, 14688))
        gaps = {b - a for a, b in zip(twenty, twenty[1:])}
        self.assertLessEqual(max(gaps) - min(gaps), 1)  # evenly spaced, to a frame

    def test_captures_compared_frame_by_frame(self):
        # Half the picture at grey g, half black: the gentle capture at a share of the normal
        # one's grey has that share of its spread and of its mean.
        def frames(grey, count=6):
            frame = np.zeros((H, W, 3), np.uint8)
            frame[:, : W // 2] = grey
            return [frame] * count
        with tempfile.TemporaryDirectory() as work:
            folders = {}
            for name, grey, count in (("normal", 200, 6), ("dim", 100, 6), ("close", 180, 6),
                                      ("short", 180, 5)):
                folders[name] = os.path.join(work, name)
                os.mkdir(folders[name])
                Reading.write(None, frames(grey, count),
                              [os.path.join(folders[name], "frame%06d.png")])
            script = os.path.join(HERE, "..", "..", "bench", "likeness.py")
            for gentle, status, share in (("dim", 1, "50.0 %"), ("close", 0, "90.0 %"),
                                          ("short", 2, None)):
                with self.subTest(gentle):
                    r = subprocess.run([sys.executable, script, "--captures", folders["normal"],
                                        folders[gentle]], capture_output=True, text=True)
                    self.assertEqual(r.returncode, status, r.stdout + r.stderr)
                    if share:
                        self.assertIn(f"contrast {share}, mean brightness {share}", r.stdout)


if __name__ == "__main__":
    unittest.main()
