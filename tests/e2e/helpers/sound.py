"""What the program plays, heard: a sound server of the case's own and a
recorder of its sink, and what a recording holds."""

import collections
import os
import subprocess
import sys

from helpers.session import check, die_with_parent, poll


class SoundServer:
    """A PulseAudio server of our own with one null sink; its monitor is
    recorded. Wine's sound driver reaches it through PULSE_SERVER alone: it
    is the only server Wine can reach, so Wine's default driver choice plays
    into it and the prefix is left as it is. The server's home, runtime
    folder and log are in the case's folder; it gets no X display (it would
    look for a session bus through it) and ends with the test's process."""

    def __init__(self, root):
        self.runtime = os.path.join(root, "pulse")
        os.makedirs(self.runtime, mode=0o700)
        self.log = os.path.join(self.runtime, "server.log")
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        self.env.update(XDG_RUNTIME_DIR=self.runtime, HOME=self.runtime, XDG_CONFIG_HOME=self.runtime)
        self.proc = subprocess.Popen(["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
                                      "--log-target=file:" + self.log,
                                      "--load=module-null-sink sink_name=velka_null",
                                      # No cookie to share with Wine's side.
                                      "--load=module-native-protocol-unix auth-anonymous=1"],
                                     env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     preexec_fn=die_with_parent)
        self.server = "unix:" + os.path.join(self.runtime, "pulse", "native")
        self.env["PULSE_SERVER"] = self.server
        try:
            up, took = poll(lambda: self.proc.poll() is None and subprocess.run(
                ["pactl", "list", "short", "sinks"], capture_output=True, text=True, timeout=10,
                env=self.env).stdout.find("velka_null") >= 0, 15)
            check(up, "the sound server runs with its null sink (%.1f s)" % took)
        except BaseException:
            self.close()
            raise
        os.environ["PULSE_SERVER"] = self.server

    def record(self, path):
        """Starts recording the sink's monitor into a WAV file and returns
        once sound comes in. With a short latency asked for, the null sink
        keeps to real time in small blocks (at its idle default of seconds,
        Wine's stream was taken in gulps and lost pieces of a sound) and the
        last moments reach the file before the recorder is stopped."""
        recorder = subprocess.Popen(["parec", "-d", "velka_null.monitor", "--latency-msec=10", "--file-format=wav",
                                     path], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    preexec_fn=die_with_parent)
        flowing, took = poll(lambda: os.path.exists(path) and os.path.getsize(path) > 44 + 44100 * 4 // 10, 20, 0.05)
        check(flowing, "the recorder hears the sink (%.1f s)" % took)
        return recorder

    def close(self):
        os.environ.pop("PULSE_SERVER", None)
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def stop_recorder(recorder):
    """Ends a recording the recorder's own way (it completes the file)."""
    recorder.terminate()
    try:
        recorder.wait(timeout=10)
    except subprocess.TimeoutExpired:
        recorder.kill()
        recorder.wait()


def pitch_of(samples, rate, low=200, high=2000):
    """The strongest frequency of a stretch of samples, in Hz: a scan in
    10 Hz steps, then 1 Hz steps around the best."""
    import math
    n = len(samples)
    windowed = [v * (0.5 - 0.5 * math.cos(2 * math.pi * i / (n - 1))) for i, v in enumerate(samples)]

    def power(f):
        coeff = 2 * math.cos(2 * math.pi * f / rate)
        s1 = s2 = 0.0
        for v in windowed:
            s1, s2 = v + coeff * s1 - s2, s1
        return s1 * s1 + s2 * s2 - coeff * s1 * s2

    best = max(range(low, high + 1, 10), key=power)
    return float(max(range(best - 10, best + 11), key=power))


Heard = collections.namedtuple("Heard", "recorded peak sounding gaps whole early late")


def heard(path):
    """What a recording holds (a Heard): seconds recorded, peak, seconds
    sounding, gaps, seconds the sound ran whole before its first gap, the
    pitch early in the sound and the pitch 80 ms into it.

    The sound is where the signal stays above 0.001 of full scale; a gap is
    a stretch of 2 ms or more of digital silence inside it: the program's
    output ran dry on a busy machine. What follows a gap came that much
    later, less a part the sound server dropped as it caught up, so from a
    gap on the recording is up to the gap's length behind the sound. Gaps do
    not count towards the sounding time.

    The early pitch is taken over 3 to 28 ms, on the sound before its first
    gap alone, and is None when less than 10 ms of that window came whole:
    later in the recording than thought lies later in the sound, where the
    first note has glided on and the second one starts at 42 ms. The late
    pitch is taken over 40 ms from 80 ms of sounding time on, moved on past
    a gap that would fall inside it: later there is the same second note."""
    import array
    import wave
    with wave.open(path) as w:
        rate, channels = w.getframerate(), w.getnchannels()
        samples = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder != "little":
        samples.byteswap()
    mono = [sum(samples[i:i + channels]) / channels / 32768 for i in range(0, len(samples) - channels + 1, channels)]
    recorded = len(mono) / rate
    loud = [i for i, v in enumerate(mono) if abs(v) > 0.001]
    if not loud:
        return Heard(recorded, 0.0, 0.0, 0, 0.0, None, 0.0)
    sound, splices, run = [], [], []
    for v in mono[loud[0]:loud[-1] + 1]:
        if v == 0:
            run.append(v)
            continue
        if len(run) >= rate // 500:
            splices.append(len(sound))
        else:
            sound.extend(run)
        run = []
        sound.append(v)
    whole = splices[0] if splices else len(sound)
    first, last = int(0.003 * rate), min(int(0.028 * rate), whole)
    early = pitch_of(sound[first:last], rate) if last - first >= int(0.010 * rate) else None

    first, n = int(0.08 * rate), int(0.04 * rate)
    for at in splices:
        if first < at < first + n:
            first = at
    late = pitch_of(sound[first:first + n], rate) if first + n <= len(sound) else 0.0
    return Heard(recorded, max(abs(v) for v in mono), len(sound) / rate, len(splices), whole / rate, early, late)


def loud_span(path):
    """Seconds from the first to the last sample above 0.001 of full scale
    (the silences between clicks included)."""
    import array
    import wave
    with wave.open(path) as w:
        rate, channels = w.getframerate(), w.getnchannels()
        samples = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder != "little":
        samples.byteswap()
    loud = [i // channels for i, v in enumerate(samples) if abs(v) > 32.768]
    return (loud[-1] - loud[0]) / rate if loud else 0.0


def click_onsets(path, window=0.002):
    """How many clicks start in a recording: 2 ms windows whose peak rises
    above a floor, to well over the quietest of the three before it and over
    the one just before, at least 6 ms after the last onset."""
    import array
    import wave
    with wave.open(path) as w:
        rate, channels = w.getframerate(), w.getnchannels()
        samples = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder != "little":
        samples.byteswap()
    step = max(1, int(rate * window)) * channels
    peaks = [max(abs(v) for v in samples[i:i + step]) / 32768 for i in range(0, len(samples) - step, step)]
    onsets, last = 0, -10
    for i in range(3, len(peaks)):
        if peaks[i] > 0.01 and peaks[i] > 2.5 * min(peaks[i - 3:i]) and peaks[i] > 1.5 * peaks[i - 1] and i - last > 2:
            onsets += 1
            last = i
    return onsets
