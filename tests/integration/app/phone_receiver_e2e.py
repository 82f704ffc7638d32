#!/usr/bin/env python3
"""This PC as a receiver: the program with its phone receiver service, and a
sender on another host that finds it by name and mirrors to it, picture and
sound.

Two network namespaces joined by a veth pair stand for the two hosts: the
program (app_phone_e2e) runs in the first with the toggle setting on and
starts the service from its toggle; tarnelcast in the second finds the PC by
its host name, mirrors the screen (a solid colour on the captured monitor)
and a tone playing on the shared sound server for a few seconds, and stops.
The program checks its own reactions and the player's window (see
phone_receiver_e2e.cpp); the harness checks that the sender found the PC at
its link address and cast without error, and records the tone from the PC's
speakers (a sound server of the program's own, as on a second machine)."""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "env"))
from speaker import SoundServer, tone_estimate  # noqa: E402

E2E, TARNELCAST, NETNS_PAIR = sys.argv[1:4]
del sys.argv[1:4]
SCREEN_COLOUR = "#2060C0"
TONE_HZ = 1000


def wait_for_file(path, process, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if os.path.exists(path):
            return True
        if process.poll() is not None:
            return False
        time.sleep(0.1)
    return False


class PhoneReceiverTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="phone-e2e.")
        self.prefix = "vph" + os.environ.get("VANTREL_RUN_TAG", "")
        self.pc_address, _ = subprocess.run([NETNS_PAIR, "up", self.prefix], capture_output=True, text=True,
                                            check=True).stdout.split()
        self.program = None
        # A network that changes while the service runs restarts the program:
        # let the new links' IPv6 addresses finish their duplicate check first.
        for namespace in (f"{self.prefix}-a", f"{self.prefix}-b"):
            for _ in range(100):
                if not subprocess.run(["ip", "-n", namespace, "-6", "addr", "show", "tentative"],
                                      capture_output=True, text=True).stdout.strip():
                    break
                time.sleep(0.1)

    def tearDown(self):
        if self.program and self.program.poll() is None:
            self.program.kill()
            self.program.communicate()
        subprocess.run([NETNS_PAIR, "down", self.prefix], capture_output=True)
        shutil.rmtree(self.work, ignore_errors=True)

    def test_a_sender_finds_this_pc_by_name_and_mirrors_to_it(self):
        subprocess.run(["xsetroot", "-solid", SCREEN_COLOUR], check=True)
        sync = os.path.join(self.work, "sync")
        os.makedirs(sync)
        speaker = SoundServer()
        self.addCleanup(speaker.close)
        tone = subprocess.Popen(["ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                                 f"sine=frequency={TONE_HZ}:duration=60", "-ac", "2", "-f", "pulse", "default"])
        self.addCleanup(lambda: (tone.kill(), tone.wait()))
        env = dict(os.environ, PULSE_SERVER=speaker.client_env["PULSE_SERVER"], QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=os.path.join(self.work, "config"),
                   VANTREL_DATA_DIR=os.path.join(self.work, "data"), E2E_SYNC_DIR=sync,
                   E2E_SCREEN_COLOUR=SCREEN_COLOUR, TARNELS_DEBUG="1")
        self.program = subprocess.Popen(["ip", "netns", "exec", f"{self.prefix}-a", E2E], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace")

        def program_output():
            self.program.kill()
            out, err = self.program.communicate()
            return out[-6000:] + err[-6000:]

        if not wait_for_file(os.path.join(sync, "waiting"), self.program, 60):
            self.fail("the service did not start\n" + program_output())
        # The service announces this computer's host name.
        sender = subprocess.Popen(["ip", "netns", "exec", f"{self.prefix}-b", TARNELCAST, "--json", "mirror",
                                   "--name", socket.gethostname(), "--wait", "30", "--seconds", "15"],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: sender.poll() is None and (sender.kill(), sender.communicate()))
        # Once the picture shows, the speakers play the cast sound.
        left = right = []
        # The sound may start a little after the picture: listen in short takes.
        if wait_for_file(os.path.join(sync, "shown"), self.program, 60):
            for _ in range(5):
                left, right = speaker.record(1.5)
                if max((abs(v) for v in left), default=0) > 0.05:
                    break
        sender_out, sender_err = sender.communicate(timeout=120)
        if sender.returncode != 0:
            self.fail(f"the sender failed ({sender.returncode})\n{sender_err[-3000:]}\n{program_output()}")
        found = [json.loads(line) for line in sender_out.splitlines() if '"found"' in line]
        self.assertEqual(found[0]["ip"], self.pc_address)

        try:
            out, err = self.program.communicate(timeout=120)
        except subprocess.TimeoutExpired:
            self.fail("the program did not finish\n" + program_output())
        self.assertEqual(self.program.returncode, 0, out[-6000:] + err[-8000:])
        for step in ("shown", "stopped"):
            self.assertTrue(os.path.exists(os.path.join(sync, step)), step)
        self.assertGreater(max((abs(v) for v in left), default=0), 0.05,
                           "the speakers played no cast sound\n" + err[-3000:])
        self.assertAlmostEqual(tone_estimate(left), TONE_HZ, delta=10)
        self.assertAlmostEqual(tone_estimate(right), TONE_HZ, delta=10)


if __name__ == "__main__":
    if not os.environ.get("DISPLAY") or os.geteuid() != 0:
        print("needs root and the X display of scripts/with-test-env; skipped")
        sys.exit(0)
    unittest.main(verbosity=2)
