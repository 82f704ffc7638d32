#!/usr/bin/env python3
"""vantrelpc's skinned window end to end against reference receivers on another host.

Two network namespaces joined by a veth pair stand for the PC and the TV's
network: the program's main window (app_cast_e2e) runs in the first,
tarnel-receiver instances announce themselves in the second (two good ones,
one answering garbage, one dropping the connection). The program
finds them by discovery, says so when a receiver answers garbage or drops the
connection, casts the screen and switches the cast to the other
receiver, casts one window and switches it to another window, pushes a local
file to each receiver (which fetches it from the program's media server with
byte ranges), and exits; a second start selects the receiver used last. What the receivers saw is read from
their summaries."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

RECEIVER, E2E, WINDOW_APP, NETNS_PAIR = sys.argv[1:5]
del sys.argv[1:5]

ROOM_A = "Living room"
ROOM_B = "Study 书房"
BROKEN_ROOM = "Broken room"    # answers the handshake with broken texts
FRAGILE_ROOM = "Fragile room"  # drops the picture connection soon after the start
MEDIA_NAME = "my clip 视频.mp4"
WINDOW_ONE = "Cast me one"
WINDOW_TWO = "Cast me two"
ROOT_COLOUR = (0xE0, 0x30, 0x10)


class Receiver:
    def __init__(self, namespace, name, out, *faults):
        self.out = out
        self.process = subprocess.Popen(["ip", "netns", "exec", namespace, RECEIVER, "--name", name, "--out", out,
                                         *faults], stdout=subprocess.PIPE, text=True)
        self.ready = json.loads(self.process.stdout.readline())
        self.announced = json.loads(self.process.stdout.readline())

    def summary(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=60)
        with open(os.path.join(self.out, "summary.json")) as f:
            return json.load(f)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class VantrelpcCastTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vantrelpc-e2e.")
        self.prefix = "vpc" + os.environ.get("VANTREL_RUN_TAG", "")
        self.pc_address, _ = subprocess.run([NETNS_PAIR, "up", self.prefix], capture_output=True, text=True,
                                            check=True).stdout.split()
        self.receivers = []
        self.window_app = None

    def tearDown(self):
        for receiver in self.receivers:
            receiver.kill()
        if self.window_app:
            self.window_app.stdin.close()
            self.window_app.wait(timeout=30)
        subprocess.run([NETNS_PAIR, "down", self.prefix], capture_output=True)
        shutil.rmtree(self.work, ignore_errors=True)

    def run_phase(self, name, env, during=None):
        """Runs one phase of the program in the PC's namespace; `during` runs
        meanwhile and returns when the program may go on."""
        process = subprocess.Popen(["ip", "netns", "exec", f"{self.prefix}-a", E2E,
                                    f"--gtest_filter=CastE2eTest.{name}"],
                                   env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                   errors="replace")
        try:
            if during:
                during(process)
            stdout, stderr = process.communicate(timeout=150)
        except subprocess.TimeoutExpired:
            # A program that hangs says where: every thread's stack.
            stacks = subprocess.run(["gdb", "-p", str(process.pid), "-batch", "-ex", "thread apply all bt 25"],
                                    capture_output=True, text=True).stdout if shutil.which("gdb") else ""
            process.kill()
            stdout, stderr = process.communicate()
            self.fail(f"{name} hung\n{stdout[-4000:]}\n{stderr[-2000:]}\n{stacks[-12000:]}")
        self.assertEqual(process.returncode, 0, stdout[-6000:] + stderr[-8000:])

    def test_casts_switches_pushes_and_remembers(self):
        subprocess.run(["xsetroot", "-solid", "#%02X%02X%02X" % ROOT_COLOUR], check=True)
        self.window_app = subprocess.Popen([WINDOW_APP, WINDOW_ONE, WINDOW_TWO], stdin=subprocess.PIPE,
                                           stdout=subprocess.PIPE, text=True)
        window_ids = [self.window_app.stdout.readline().strip() for _ in range(2)]
        self.assertTrue(all(window_ids))
        # Top left, away from the middle of the screen whose colour the screen cast shows.
        for window, x in zip(window_ids, (40, 400)):
            for _ in range(100):
                if "IsViewable" in subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout:
                    break
                time.sleep(0.1)
            subprocess.run(["xdotool", "windowmove", "--sync", window, str(x), "40"], capture_output=True, timeout=30)

        media = os.path.join(self.work, "media", MEDIA_NAME)
        os.makedirs(os.path.dirname(media))
        content = os.urandom(300 * 1024)  # several ranges of the receiver's 64 KiB
        with open(media, "wb") as f:
            f.write(content)

        room_a = Receiver(f"{self.prefix}-b", ROOM_A, os.path.join(self.work, "a"))
        room_b = Receiver(f"{self.prefix}-b", ROOM_B, os.path.join(self.work, "b"))
        broken = Receiver(f"{self.prefix}-b", BROKEN_ROOM, os.path.join(self.work, "broken"), "--malformed")
        fragile = Receiver(f"{self.prefix}-b", FRAGILE_ROOM, os.path.join(self.work, "fragile"), "--drop-after", "40")
        self.receivers += [room_a, room_b, broken, fragile]
        for receiver in self.receivers:
            self.assertEqual(receiver.announced["event"], "announced")

        runtime = os.path.join(self.work, "runtime")
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=os.path.join(self.work, "config"),
                   VANTREL_DATA_DIR=os.path.join(self.work, "data"), E2E_ROOM_A=ROOM_A, E2E_ROOM_B=ROOM_B,
                   E2E_BROKEN_ROOM=BROKEN_ROOM, E2E_FRAGILE_ROOM=FRAGILE_ROOM,
                   E2E_MEDIA_FILE=media, E2E_WINDOW_ONE=WINDOW_ONE, E2E_WINDOW_TWO=WINDOW_TWO,
                   TARNELS_DEBUG="1")  # the engine's log on stderr, shown when a phase fails
        sync = os.path.join(self.work, "sync")
        os.makedirs(sync)
        env["E2E_SYNC_DIR"] = sync
        fetched = {}

        def fetch_pushed_file(process):
            """A player on the receivers' network: the pushed URL, whole and from an offset."""
            ready = os.path.join(sync, "ready")
            for _ in range(1800):
                if os.path.exists(ready) or process.poll() is not None:
                    break
                time.sleep(0.1)
            if not os.path.exists(ready):
                return
            with open(ready) as f:
                fetched["url"] = f.read()
            for first in (0, 100000, len(content) - 1):
                result = subprocess.run(["ip", "netns", "exec", f"{self.prefix}-b", "curl", "-s", "--max-time", "20",
                                         "-D", "-", "-r", f"{first}-", fetched["url"]], capture_output=True)
                head, _, body = result.stdout.partition(b"\r\n\r\n")
                fetched[first] = (head.decode(errors="replace"), body)
            with open(os.path.join(sync, "fetched"), "w"):
                pass

        self.run_phase("CastsSwitchesAndExits", env, during=fetch_pushed_file)
        # The file came from the program's media server by ranges, at the
        # encoded URL of this PC's address on the receivers' network.
        encoded = "my%20clip%20%E8%A7%86%E9%A2%91.mp4"
        self.assertTrue(fetched["url"].startswith(f"http://{self.pc_address}:"), fetched["url"])
        self.assertTrue(fetched["url"].endswith("/" + encoded), fetched["url"])
        for first in (0, 100000, len(content) - 1):
            head, body = fetched[first]
            self.assertTrue(head.startswith("HTTP/1.0 206"), head)
            self.assertEqual(body, content[first:], head)

        # The receiver used last is remembered.
        with open(os.path.join(self.work, "data", "RunPara.cfg")) as f:
            remembered = dict(line.split("|", 1) for line in f.read().splitlines())
        self.assertEqual(remembered["selcastdevice.IP"], self.pc_address.rsplit(".", 1)[0] + ".2")
        self.assertEqual(int(remembered["selcastdevice.RaoPort"]), room_a.ready["raop"])
        self.run_phase("RemembersTheReceiverAtTheNextStart", env)

        a = room_a.summary()
        b = room_b.summary()
        # Room A decoded the screen until the switch: the root's colour in the middle.
        mirror_a = a["mirror"]
        self.assertGreater(mirror_a["frames_decoded"], 5, mirror_a)
        self.assertEqual(mirror_a["header_violation_count"], 0, mirror_a["header_violations"])
        for got, wanted in zip(mirror_a["last_frame_centre_rgb"], ROOT_COLOUR):
            self.assertLess(abs(got - wanted), 16, mirror_a["last_frame_centre_rgb"])
        # Room B took the screen over, then decoded one window (white) and,
        # after the window switch, another: three stream set-ups.
        mirror_b = b["mirror"]
        self.assertGreaterEqual(len(mirror_b["stream_setups"]), 3, mirror_b["stream_setups"])
        self.assertGreater(mirror_b["frames_decoded"], 5, mirror_b)
        self.assertTrue(all(c > 200 for c in mirror_b["last_frame_mean_rgb"]), mirror_b["last_frame_mean_rgb"])
        # Both were handed that URL and fetched the whole file from the
        # program's media server themselves with range requests (the receiver
        # asks for 64 KiB from an offset and follows each answer's
        # "Content-Range: bytes first-last/total"; this server answers a range
        # with the rest of the file).
        for summary in (a, b):
            push = summary["push"]
            self.assertEqual(push["last_play"]["url"], fetched["url"], push)
            fetch = push["last_fetch"]
            self.assertTrue(fetch["ok"], fetch)
            self.assertEqual(fetch["error"], "", fetch)
            self.assertEqual(fetch["total_bytes"], len(content), fetch)
            self.assertEqual(fetch["fetched_bytes"], len(content), fetch)
            self.assertGreaterEqual(fetch["range_requests"], 1, fetch)


if __name__ == "__main__":
    if not os.environ.get("DISPLAY"):
        print("needs the X display of scripts/with-test-env; skipped")
        sys.exit(0)
    if os.geteuid() != 0:
        print("needs root for network namespaces; skipped")
        sys.exit(0)
    unittest.main(verbosity=2)
