#!/usr/bin/env python3
"""tarnel-receiver --show: the cast picture fills its window and the cast
sound plays on its sound server.

The sender (tarnelcast) captures the primary monitor, the left half of the
test screen, and the sound of the test environment's PulseAudio. The
receiver's window is moved to the right half, so it is not in the picture it
shows, and its sound goes to a second PulseAudio daemon of its own, as on a
second machine, where the test records it."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "env"))
from speaker import SoundServer, tone_estimate  # noqa: E402

RECEIVER = sys.argv.pop(1)
TARNELCAST = sys.argv.pop(1)
SCREEN_COLOUR = (0x20, 0x40, 0xE0)
TONE_HZ = 1000


def have_test_environment():
    return (os.environ.get("DISPLAY") and shutil.which("xdotool") and shutil.which("parec")
            and subprocess.run(["pactl", "info"], capture_output=True).returncode == 0)


def screen_mean(x, y, width, height):
    """Mean RGB of a screen region, read from the X server."""
    raw = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "x11grab", "-video_size",
                          f"{width}x{height}", "-i", f"{os.environ['DISPLAY']}+{x},{y}", "-frames:v", "1",
                          "-vf", "scale=1:1:flags=area", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         capture_output=True, check=True).stdout
    return tuple(raw[:3])


def close_to(colour, expected, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


class ShowWindow:
    """tarnel-receiver --show in the background, its window on the right half."""

    def __init__(self, name, env):
        self.out = tempfile.mkdtemp(prefix="tarnel-show.")
        self.process = subprocess.Popen([RECEIVER, "--show", "--no-announce", "--name", name, "--out", self.out],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        self.ready = json.loads(self.process.stdout.readline())
        self.window = subprocess.run(["xdotool", "search", "--sync", "--name", f"^{name} - tarnel-receiver$"],
                                     capture_output=True, text=True, timeout=30).stdout.split()[0]
        subprocess.run(["xdotool", "windowsize", self.window, "640", "360", "windowmove", self.window, "2400", "200"],
                       check=True)
        for _ in range(50):
            if self.geometry()[:2] == (2400, 200):
                break
            time.sleep(0.1)

    def geometry(self):
        info = subprocess.run(["xwininfo", "-id", self.window], capture_output=True, text=True).stdout
        fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
        return tuple(int(fields[key]) for key in
                     ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def centre_colour(self):
        x, y, width, height = self.geometry()
        return screen_mean(x + width // 2 - 100, y + height // 2 - 50, 200, 100)

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        _, errors = self.process.communicate(timeout=60)
        return self.process.returncode, errors

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()
        shutil.rmtree(self.out, ignore_errors=True)


@unittest.skipUnless(have_test_environment(), "needs scripts/with-test-env (Xvfb, PulseAudio, xdotool)")
class ReceiverShowTest(unittest.TestCase):
    def setUp(self):
        self.cleanups = []

    def tearDown(self):
        for cleanup in reversed(self.cleanups):
            cleanup()

    def background(self, command):
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.cleanups.append(lambda: (process.kill(), process.wait()))
        return process

    def test_plays_the_cast_picture_and_sound(self):
        speaker = SoundServer()
        self.cleanups.append(speaker.close)
        subprocess.run(["xsetroot", "-solid", "#%02X%02X%02X" % SCREEN_COLOUR], check=True)
        self.background(["ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                         f"sine=frequency={TONE_HZ}:duration=60", "-ac", "2", "-f", "pulse", "default"])
        receiver = ShowWindow("Show test", speaker.client_env)
        self.cleanups.append(receiver.kill)

        time.sleep(0.5)
        self.assertTrue(all(c < 60 for c in receiver.centre_colour()), "the window waits on a dark background")

        sender = subprocess.Popen([TARNELCAST, "mirror", "127.0.0.1", "--raop", str(receiver.ready["raop"]),
                                   "--airplay", str(receiver.ready["airplay"]), "--seconds", "8"],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.cleanups.append(lambda: sender.poll() is None and (sender.kill(), sender.wait()))
        time.sleep(3)
        left, right = speaker.record(3)
        shown = receiver.centre_colour()
        sender_output, _ = sender.communicate(timeout=60)
        self.assertEqual(sender.returncode, 0, sender_output)

        self.assertTrue(close_to(shown, SCREEN_COLOUR), f"window shows {shown}, the screen is {SCREEN_COLOUR}")
        loudness = max(abs(v) for v in left) if left else 0
        self.assertGreater(loudness, 0.05, "the speaker played the cast sound")  # the tone peaks at 0.125
        self.assertAlmostEqual(tone_estimate(left), TONE_HZ, delta=10)
        self.assertAlmostEqual(tone_estimate(right), TONE_HZ, delta=10)

        status, errors = receiver.stop()
        self.assertEqual(status, 0, errors)
        with open(os.path.join(receiver.out, "summary.json")) as f:
            summary = json.load(f)
        self.assertGreater(summary["mirror"]["frames_decoded"], 0)

    def test_without_a_sound_server_the_picture_still_shows(self):
        env = dict(os.environ, PULSE_SERVER="unix:/nonexistent/pulse/native")
        result = subprocess.run([RECEIVER, "--show", "--no-announce", "--seconds", "1"], env=env,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("showing the picture only", result.stderr)


class ReceiverShowOptionsTest(unittest.TestCase):
    def test_without_a_desktop_session_show_is_refused(self):
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        result = subprocess.run([RECEIVER, "--show", "--no-announce", "--seconds", "1"], env=env,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 2)
        self.assertIn("--show needs a desktop session", result.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
