#!/usr/bin/env python3
"""tarnelcast mirror against tarnel-receiver: exit codes, words on failure,
Ctrl-C, finding the receiver by name, and what the receiver decoded."""
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

RECEIVER = sys.argv.pop(1)
TARNELCAST = sys.argv.pop(1)


class Receiver:
    """tarnel-receiver in the background; summary() stops it and reads what it saw."""

    def __init__(self, *args, prefix=()):
        self.out = tempfile.mkdtemp(prefix="tarnel-receiver.")
        self.process = subprocess.Popen([*prefix, RECEIVER, "--out", self.out, *args],
                                        stdout=subprocess.PIPE, text=True)
        self.ready = json.loads(self.process.stdout.readline())
        self.announced = json.loads(self.process.stdout.readline()) if "--no-announce" not in args else None

    def summary(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=60)
        with open(os.path.join(self.out, "summary.json")) as f:
            return json.load(f)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()


def cast(receiver, *extra, timeout=90):
    return subprocess.run([TARNELCAST, "--json", "mirror", "127.0.0.1", "--raop", str(receiver.ready["raop"]),
                           "--airplay", str(receiver.ready["airplay"]), *extra],
                          capture_output=True, text=True, timeout=timeout)


def events(stdout, kind=None):
    found = [json.loads(line) for line in stdout.splitlines() if line.startswith("{")]
    return [e for e in found if kind is None or e.get("event") == kind]


class TarnelcastMirrorTest(unittest.TestCase):
    def setUp(self):
        self.receivers = []

    def tearDown(self):
        for receiver in self.receivers:
            receiver.kill()

    def start_receiver(self, *args, prefix=()):
        receiver = Receiver(*args, prefix=prefix)
        self.receivers.append(receiver)
        return receiver

    def test_casts_for_the_given_time(self):
        subprocess.run(["xsetroot", "-solid", "#E03010"], check=True)
        receiver = self.start_receiver("--no-announce", "--picture", "1280x720")
        result = cast(receiver, "--seconds", "2")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(events(result.stdout, "start"), [{"event": "start", "result": 0, "text": "casting"}])
        mirror = receiver.summary()["mirror"]
        self.assertEqual(mirror["codec_packets"], 1)
        # A still screen: the first picture, then the same again four times a second.
        self.assertGreaterEqual(mirror["video_packets"], 5)
        self.assertEqual(mirror["frames_decoded"], mirror["video_packets"])
        self.assertEqual(mirror["header_violation_count"], 0, mirror["header_violations"])
        self.assertEqual([mirror["frame_width"], mirror["frame_height"]], [1280, 720])
        for got, wanted in zip(mirror["last_frame_centre_rgb"], [0xE0, 0x30, 0x10]):
            self.assertLess(abs(got - wanted), 12, mirror["last_frame_centre_rgb"])
        self.assertTrue(os.path.getsize(mirror["png_file"]) > 0)
        self.assertTrue(os.path.getsize(mirror["h264_file"]) > 0)
        self.assertTrue(any(r["head"].startswith("TEARDOWN ") for r in mirror["requests"]))

    def test_fps_and_size_hold_for_one_cast(self):
        config = tempfile.mkdtemp(prefix="tarnelcast-config.")
        env = dict(os.environ, XDG_CONFIG_HOME=config, TARNELS_DEBUG="1")
        registry = os.path.join(config, "vantrel", "registry")

        def saved():  # every value line of every key
            lines = []
            for folder, _, files in os.walk(registry):
                for name in files:
                    with open(os.path.join(folder, name)) as f:
                        lines += [line for line in f.read().splitlines() if line.strip()]
            return sorted(lines)

        def cast_with(*extra):
            receiver = self.start_receiver("--no-announce")
            result = subprocess.run([TARNELCAST, "--json", "mirror", "127.0.0.1", "--raop", str(receiver.ready["raop"]),
                                     "--airplay", str(receiver.ready["airplay"]), "--seconds", "1", *extra],
                                    capture_output=True, text=True, timeout=90, env=env)
            self.assertEqual(result.returncode, 0, result.stderr)
            receiver.summary()
            return result.stderr  # the engine's log

        before = saved()
        log = cast_with("--size", "720", "--fps", "60")
        # The engine read them for this cast (the receiver's own size answer
        # still decides the picture in the end, as it always does).
        self.assertIn("getConfig:ipix=[2]", log)
        self.assertIn("at most 60 fps", log)
        self.assertEqual(saved(), before, "the saved settings are as they were")
        log = cast_with()
        self.assertNotIn("getConfig:ipix=[2]", log)
        self.assertIn("at most 30 fps", log, "the default rate again")
        for bad in (["--fps", "45"], ["--size", "4k"], ["--fps"]):
            result = subprocess.run([TARNELCAST, "mirror", "127.0.0.1", "--raop", "1", "--airplay", "1", *bad],
                                    capture_output=True, text=True, timeout=30, env=env)
            self.assertEqual(result.returncode, 2, bad)

    def test_refusals_fail_with_words(self):
        for status, code, words in [("453", 506, "Not Enough Bandwidth"), ("461", 307, "Unsupported Transport")]:
            receiver = self.start_receiver("--no-announce", "--refuse", status)
            result = cast(receiver, "--seconds", "1")
            self.assertEqual(result.returncode, 1)
            self.assertEqual(events(result.stdout, "start")[0]["result"], code)
            self.assertIn(words, result.stderr)

    def test_lost_receiver_ends_with_503(self):
        receiver = self.start_receiver("--no-announce", "--drop-after", "3")
        result = cast(receiver, "--seconds", "30")
        self.assertEqual(result.returncode, 1)
        statuses = [e["code"] for e in events(result.stdout, "status")]
        self.assertEqual(statuses.count(503), 1)
        self.assertIn("lost", result.stderr)

    def test_ctrl_c_stops_cleanly(self):
        receiver = self.start_receiver("--no-announce")
        process = subprocess.Popen([TARNELCAST, "--json", "mirror", "127.0.0.1", "--raop", str(receiver.ready["raop"]),
                                    "--airplay", str(receiver.ready["airplay"])],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        start = json.loads(process.stdout.readline())
        while start["event"] != "start":
            start = json.loads(process.stdout.readline())
        self.assertEqual(start["result"], 0)
        time.sleep(1)
        process.send_signal(signal.SIGINT)
        stdout, _ = process.communicate(timeout=30)
        self.assertEqual(process.returncode, 0)
        self.assertEqual(events(stdout, "stop")[0]["text"], "interrupted")
        mirror = receiver.summary()["mirror"]
        self.assertGreater(mirror["frames_decoded"], 0)
        self.assertTrue(any(r["head"].startswith("TEARDOWN ") for r in mirror["requests"]))

    def test_unreachable_and_bad_usage(self):
        result = subprocess.run([TARNELCAST, "mirror", "127.0.0.1", "--raop", "1", "--airplay", "1"],
                                capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertIn("could not connect", result.stderr)
        result = subprocess.run([TARNELCAST, "mirror", "127.0.0.1"], capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 2)
        no_desktop = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE")}
        result = subprocess.run([TARNELCAST, "mirror", "127.0.0.1", "--raop", "1", "--airplay", "1"],
                                capture_output=True, text=True, timeout=30, env=no_desktop)
        self.assertEqual(result.returncode, 1)
        self.assertIn("neither an X display ($DISPLAY) nor a Wayland session", result.stderr)

    def test_receiver_name_that_is_not_utf8_is_shown_not_fatal(self):
        # A name from a terminal in another encoding: the JSON lines carry a
        # replacement character and the receiver runs and stops as usual.
        receiver = self.start_receiver("--no-announce", "--name", b"Caf\xe9")
        self.assertEqual(receiver.ready["event"], "ready")
        self.assertEqual(receiver.ready["name"], "Caf\ufffd")
        self.assertIn("mirror", receiver.summary())
        self.assertEqual(receiver.process.returncode, 0)

    def test_finds_the_receiver_by_name(self):
        # A private network namespace with multicast on its loopback, so the
        # announcement stays on this machine.
        if os.geteuid() != 0:
            self.skipTest("needs root for a network namespace")
        script = ("ip link set lo up multicast on; "
                  f"{RECEIVER} --name 'Test Room' --out {tempfile.mkdtemp()} --seconds 40 > /dev/null & "
                  f"{TARNELCAST} --json mirror --name 'Test Room' --wait 20 --seconds 2; rc=$?; kill %1; wait; exit $rc")
        result = subprocess.run(["unshare", "-n", "sh", "-c", script], capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr[-2000:])
        found = events(result.stdout, "found")[0]
        self.assertEqual(found["ip"], "127.0.0.1")
        self.assertEqual(events(result.stdout, "start")[0]["result"], 0)

    def test_finds_a_receiver_on_another_host(self):
        # Two namespaces joined by a veth pair stand for two hosts: the
        # receiver is found at its link address and must answer there.
        if os.geteuid() != 0:
            self.skipTest("needs root for network namespaces")
        pair = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "env", "netns-pair")
        prefix = "tcm" + os.environ.get("VANTREL_RUN_TAG", "")
        _, receiver_address = subprocess.run([pair, "up", prefix], capture_output=True, text=True,
                                             check=True).stdout.split()
        try:
            receiver = subprocess.Popen(["ip", "netns", "exec", f"{prefix}-b", RECEIVER, "--name", "Far Room",
                                         "--out", tempfile.mkdtemp(), "--seconds", "40"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                result = subprocess.run(["ip", "netns", "exec", f"{prefix}-a", TARNELCAST, "--json", "mirror",
                                         "--name", "Far Room", "--wait", "20", "--seconds", "2"],
                                        capture_output=True, text=True, timeout=120)
            finally:
                receiver.terminate()
                receiver.wait(timeout=60)
        finally:
            subprocess.run([pair, "down", prefix], capture_output=True)
        self.assertEqual(result.returncode, 0, result.stderr[-2000:])
        self.assertEqual(events(result.stdout, "found")[0]["ip"], receiver_address)
        self.assertEqual(events(result.stdout, "start")[0]["result"], 0)


if __name__ == "__main__":
    if not os.environ.get("DISPLAY"):
        print("needs the X display of scripts/with-test-env; skipped")
        sys.exit(0)
    unittest.main(verbosity=2)
