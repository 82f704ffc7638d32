"""A second sound server for tests, standing for another machine's speakers:
a private PulseAudio daemon with one null sink, "speaker", whose sound the
test records."""
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time


class SoundServer:
    """A private PulseAudio daemon with one null sink, "speaker"."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="tarnel-show-pulse.")
        self.env = dict(os.environ, HOME=self.dir, XDG_RUNTIME_DIR=self.dir,
                        PULSE_RUNTIME_PATH=os.path.join(self.dir, "pulse"))
        self.env.pop("PULSE_SERVER", None)
        subprocess.run(["pulseaudio", "-D", "-n", "--exit-idle-time=-1", "--disallow-exit",
                        "--load=module-native-protocol-unix auth-anonymous=1",
                        "--load=module-null-sink sink_name=speaker",
                        f"--log-target=file:{self.dir}/pulse.log"], env=self.env, check=True)
        self.client_env = dict(os.environ, PULSE_SERVER=f"unix:{self.dir}/pulse/native")
        for _ in range(100):
            if subprocess.run(["pactl", "info"], env=self.client_env, capture_output=True).returncode == 0:
                break
            time.sleep(0.05)

    def record(self, seconds):
        """What the speaker played for the next `seconds`, as (left, right) float samples."""
        recorder = subprocess.Popen(["parec", "-d", "speaker.monitor", "--format=float32le", "--rate=44100",
                                     "--channels=2", "--raw"], env=self.client_env, stdout=subprocess.PIPE)
        time.sleep(seconds)
        recorder.send_signal(signal.SIGINT)
        data, _ = recorder.communicate(timeout=10)
        count = len(data) // 8
        samples = struct.unpack(f"<{count * 2}f", data[:count * 8])
        return samples[0::2], samples[1::2]

    def close(self):
        subprocess.run(["pulseaudio", "--kill"], env=self.env, capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)


def tone_estimate(samples, threshold=0.02):
    """Frequency from the median time between upward crossings (each after a
    dip below -threshold), so a short gap in playback does not move it."""
    crossings = []
    below = False
    for i, value in enumerate(samples):
        if value < -threshold:
            below = True
        elif below and value >= threshold:
            below = False
            crossings.append(i)
    periods = sorted(b - a for a, b in zip(crossings, crossings[1:]))
    return 44100.0 / periods[len(periods) // 2] if periods else 0.0
