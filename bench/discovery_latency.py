#!/usr/bin/env python3
"""Discovery latency: time from a receiver's announcement to the library's 505
notice, against avahi-browse -r (through an avahi-daemon) running at the same
time in the same network namespace.

Two namespaces joined by a veth pair (tests/env/netns-pair). In namespace a:
`tarnelcast --json discover` (the library's responder and browsing) and
`avahi-browse -r -p`, both started once and left running. In namespace b, each
run starts tarnel-announce with a new name; the clock starts when it reports
the service established (probing done, announcement sent) and stops for each
browser when it reports the receiver resolved (tarnelcast: the "added" line of
the 505 notice; avahi-browse: the resolved IPv4 "=" line).

Usage: bench/discovery_latency.py [BUILD_DIR] [RUNS]   (root; default build, 9)
Last line: ratio (median ours / median avahi-browse; below 1 is faster) first.
"""
import os
import select
import signal
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(ROOT, "build")
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 9
PREFIX = "bdisc"
NETNS_PAIR = os.path.join(ROOT, "tests/env/netns-pair")
AVAHI_NETNS = os.path.join(ROOT, "tests/env/avahi-netns")
TIMEOUT_S = 15.0


class Lines:
    """A child process whose stdout lines are read with arrival times."""

    def __init__(self, argv):
        self.proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        self.buffer = b""

    def poll_lines(self, timeout):
        ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
        if not ready:
            return []
        now = time.monotonic()
        chunk = os.read(self.proc.stdout.fileno(), 65536)
        if not chunk:
            return None
        self.buffer += chunk
        *lines, self.buffer = self.buffer.split(b"\n")
        return [(now, line.decode("utf-8", "replace")) for line in lines]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def wait_all(watchers, timeout):
    """watchers: {key: (Lines, predicate)} -> {key: arrival time of the first matching line}."""
    found = {}
    deadline = time.monotonic() + timeout
    while len(found) < len(watchers) and time.monotonic() < deadline:
        for key, (lines, pred) in watchers.items():
            if key in found:
                continue
            got = lines.poll_lines(0.005)
            if got is None:
                raise RuntimeError(f"{key} ended early")
            for when, line in got:
                if pred(line):
                    found[key] = when
                    break
    return found


def main():
    if os.geteuid() != 0:
        print("discovery_latency: needs root for network namespaces", file=sys.stderr)
        return 2
    tarnelcast = os.path.join(BUILD, "bin/tarnelcast")
    announce = os.path.join(BUILD, "bin/tarnel-announce")
    for tool in (tarnelcast, announce):
        if not os.access(tool, os.X_OK):
            print(f"discovery_latency: build {tool} first", file=sys.stderr)
            return 2
    subprocess.run([NETNS_PAIR, "up", PREFIX], check=True, stdout=subprocess.DEVNULL)
    ns_a, ns_b = PREFIX + "-a", PREFIX + "-b"
    daemons = subprocess.run([AVAHI_NETNS, "start", ns_a], check=True, capture_output=True, text=True).stdout.split()
    children = []
    ours_ms, avahi_ms = [], []
    try:
        ours = Lines(["ip", "netns", "exec", ns_a, tarnelcast, "--json", "discover", "--seconds", "600"])
        avahi = Lines([AVAHI_NETNS, "exec", daemons[0], "stdbuf", "-oL", "avahi-browse", "-r", "-p", "_ziloremote._tcp"])
        children += [ours, avahi]
        time.sleep(1.0)  # both browsing and idle before the first announcement
        for run in range(RUNS):
            name = f"Bench Receiver {run}"
            announcer = Lines(["ip", "netns", "exec", ns_b, announce, name, "--raop", str(7000 + run)])
            children.append(announcer)
            got = wait_all({
                "established": (announcer, lambda l: l.startswith("established")),
            }, TIMEOUT_S)
            if "established" not in got:
                raise RuntimeError("the announcer did not establish its service")
            t0 = got["established"]
            seen = wait_all({
                "ours": (ours, lambda l, n=name: '"event":"added"' in l and f'"name":"{n}"' in l),
                "avahi": (avahi, lambda l, n=name.replace(" ", "\\032"): l.startswith("=;") and ";IPv4;" in l and f";{n};" in l),
            }, TIMEOUT_S)
            if len(seen) != 2:
                raise RuntimeError(f"run {run}: not seen by {sorted({'ours', 'avahi'} - set(seen))}")
            ours_ms.append((seen["ours"] - t0) * 1000.0)
            avahi_ms.append((seen["avahi"] - t0) * 1000.0)
            print(f"run {run}: tarnels {ours_ms[-1]:.1f} ms, avahi-browse {avahi_ms[-1]:.1f} ms", flush=True)
            announcer.stop()
            time.sleep(0.3)
    finally:
        for child in children:
            child.stop()
        subprocess.run([AVAHI_NETNS, "stop", *daemons], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([NETNS_PAIR, "down", PREFIX], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ours_median = statistics.median(ours_ms)
    avahi_median = statistics.median(avahi_ms)
    # Sightings can precede the "established" line by a hair; keep the ratio defined.
    ratio = max(ours_median, 0.1) / max(avahi_median, 0.1)
    print(f"discovery_505_vs_avahi_browse_ratio={ratio:.3f} tarnels_median_ms={ours_median:.1f} "
          f"avahi_browse_median_ms={avahi_median:.1f} tarnels_max_ms={max(ours_ms):.1f} "
          f"avahi_browse_max_ms={max(avahi_ms):.1f} runs={len(ours_ms)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
