#!/usr/bin/python3
"""Helpers of the sound run (tests/sound_run.sh), which listens to the real game.

  soundrun.py pace PIPE CAPTURE LOG [PIPE_BYTES]
      Plays the sound card. ALSA's file plugin writes the game's stream, a WAV header and
      then raw frames, into the named pipe PIPE; this reads it back at exactly the header's
      rate. Whatever was due but not written yet is heard as silence and logged as an
      underrun; what arrives later plays after it, as on a card that ran dry. CAPTURE gets
      what a listener heard (signed 16-bit frames); LOG ties wall-clock time to it. Runs
      at real-time priority where allowed, and logs when even so it woke late: then the
      whole machine stood still, and an underrun that follows is marked as the machine's.
      Ends when the stream's writer closes the pipe, or on SIGTERM.

  soundrun.py record CAPTURE LOG COMMAND...
      Listens to a sound server instead: COMMAND (pw-record, parecord) writes what reaches
      the server's null sink, raw signed 16-bit stereo at 44.1 kHz, to its standard output;
      this keeps it in CAPTURE and logs in LOG when each piece arrived, which ties the
      recording to wall-clock time (the sink plays at the rate of the clock). Ends when
      COMMAND does, or on SIGTERM (then ends COMMAND).

  soundrun.py stamp OUT STAMPS
      Copies standard input to OUT, and for every piece that arrives writes to STAMPS the
      wall-clock time and how many bytes came before it, so the analysis knows when the
      game wrote any of its reports.

  soundrun.py frames WAV
      Prints how many frames of sound WAV holds.

  soundrun.py analyse --work DIR --snd DIR [--strict] [--keep DIR] [--route NAME]
      Reads capture.raw, pacer.log, events.log, stderr.log, stderr.stamps, probe.log
      (tests/sound/delayprobe.c, when it watched the game) and xruns.log (what a server
      said of its xruns, when one played the sound) from --work and checks what
      was heard against the game's own sounds in --snd. Prints a table per phase and one
      per press; exits 1 when a check fails. Without --strict it checks presence and
      order only; with it also the timings a player would notice (for an idle machine).
      --keep writes the capture there as heard.wav.
"""
import argparse
import fcntl
import os
import select
import signal
import struct
import sys
import termios
import time

# ---- the stand-in sound card ------------------------------------------------------------

F_SETPIPE_SZ = getattr(fcntl, "F_SETPIPE_SZ", 1031)
F_GETPIPE_SZ = getattr(fcntl, "F_GETPIPE_SZ", 1032)
STEP_SECONDS = 0.002        # how often the card takes what is due
# A real card's clock runs on whatever the machine does. The stand-in's runs at real-time
# priority where it may, so that no program's load can hold it back; when it still wakes
# this late, the whole machine stood still (a virtual machine its host did not run for a
# while: seen here on an idle machine too, up to 100 ms), and the game stood still with it. Every underrun is counted; one that begins within the
# grace after such a stall is also marked as the machine's, since the game's driver needs a
# pass or two of its 10 ms thread to catch up with the time it lost.
REALTIME_PRIORITY = 20
STALL_SECONDS = 0.02
STALL_GRACE_SECONDS = 0.05
# The pipe between the game and the card. Writes of up to a page are atomic: a writer of a
# whole page waits for the pipe to be empty, so one page would run dry at every write.
# Two pages hold 46 ms; the analysis takes what waited in them out of the delays it shows.
PIPE_BYTES = 8192
HEADER_BYTES = 44           # RIFF, a 16-byte fmt chunk, data: what the file plugin writes
FLIP_TOP_BIT = bytes(b ^ 0x80 for b in range(256))

stopping = False


def on_term(_signum, _frame):
    global stopping
    stopping = True


def read_exact(fd, n):
    """Waits until n bytes came, or the writer went away (then returns fewer)."""
    got = b""
    while len(got) < n and not stopping:
        ready, _, _ = select.select([fd], [], [], 0.2)
        if not ready:
            continue
        chunk = os.read(fd, n - len(got))
        if not chunk:
            break
        got += chunk
    return got


def parse_header(h):
    if len(h) < HEADER_BYTES or h[0:4] != b"RIFF" or h[8:12] != b"WAVE" or h[12:16] != b"fmt ":
        raise ValueError("not the WAV header the file plugin writes: %r" % h[:16])
    fmt, channels, rate, _byte_rate, block, bits = struct.unpack("<HHIIHH", h[20:36])
    if fmt != 1 or bits != 16 or h[36:40] != b"data":
        raise ValueError("expected 16-bit PCM, got format %d with %d bits" % (fmt, bits))
    return channels, rate, block


def to_signed(raw):
    """The header says signed 16-bit (the only kind WAV has), but the frames are unsigned:
    Allegro's driver asks for its mixer's unsigned samples first, and the null device takes
    them. Flip each top bit."""
    a = bytearray(raw)
    a[1::2] = a[1::2].translate(FLIP_TOP_BIT)
    return bytes(a)


def pipe_fill(fd):
    buf = bytearray(4)
    fcntl.ioctl(fd, termios.FIONREAD, buf)
    return struct.unpack("i", buf)[0]


def go_realtime(log):
    """True when the card now runs at real-time priority (root, or a real-time limit)."""
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(REALTIME_PRIORITY))
    except (OSError, AttributeError) as e:
        log.write("priority normal: %s\n" % e)
        return False
    log.write("priority realtime\n")
    return True


def steal_ms():
    """CPU time the host took from this machine so far (all cores), or 0 where not told."""
    try:
        with open("/proc/stat") as f:
            fields = f.readline().split()
        return 1000.0 * int(fields[8]) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return 0.0


def play(fd, capture, log, channels, rate, block, realtime):
    """One stream: the clock starts at its first frame; ends when the writer closes."""
    log.write("stream channels %d rate %d\n" % (channels, rate))
    first = read_exact(fd, block)
    if len(first) < block:
        return 0
    t0 = time.monotonic()
    log.write("start wall %.6f\n" % time.time())
    played = 0          # frames heard, silence included
    taken = 0           # frames taken from the stream
    pending = first     # bytes read but not yet due
    ended = False
    os.set_blocking(fd, False)
    steal, steal_read = steal_ms(), t0
    log.write("steal start %.0f\n" % steal)
    woke = t0
    stall_end = None
    while not stopping:
        now = time.monotonic()
        if realtime and now - woke > STALL_SECONDS:
            # With what the host took since the last look, at most a tenth of a second
            # before the stall began.
            stall_end = now
            taken_by_host = steal_ms() - steal
            steal, steal_read = steal + taken_by_host, now
            log.write("stall %d %.1f %.0f\n" % (played, 1000.0 * (now - woke), taken_by_host))
        woke = now
        if now - steal_read >= 0.1:
            steal, steal_read = steal_ms(), now
        due = int((now - t0) * rate) + 1 - played
        if due > 0:
            want = due * block - len(pending)
            while want > 0 and not ended:
                try:
                    chunk = os.read(fd, want)
                except BlockingIOError:
                    break
                if not chunk:
                    ended = True
                    break
                pending += chunk
                want -= len(chunk)
            whole = min(due, len(pending) // block)
            if whole > 0:
                capture.write(to_signed(pending[:whole * block]))
                pending = pending[whole * block:]
                taken += whole
                played += whole
            if whole < due:
                if ended:
                    break
                gap = due - whole
                capture.write(b"\0" * (gap * block))
                machine = stall_end is not None and now - stall_end <= STALL_GRACE_SECONDS
                log.write("underrun %d %d%s\n" % (played, gap, " machine" if machine else ""))
                played += gap
            # What still waits in the pipe plays after everything taken so far.
            log.write("fill %d %d\n" % (played, (len(pending) + pipe_fill(fd)) // block))
        time.sleep(STEP_SECONDS)
    capture.flush()
    log.write("steal end %.0f\n" % steal_ms())
    log.write("end taken %d played %d\n" % (taken, played))
    log.flush()
    return taken


def pace(pipe, capture_path, log_path, pipe_bytes):
    signal.signal(signal.SIGTERM, on_term)
    with open(capture_path, "wb") as capture, open(log_path, "w") as log:
        realtime = go_realtime(log)
        # The game may open and close the device while it looks for one: a stream with no
        # frames is not the one that plays.
        while not stopping:
            fd = os.open(pipe, os.O_RDONLY | os.O_NONBLOCK)
            try:
                # A small pipe, so the test adds little delay of its own to what is heard.
                try:
                    fcntl.fcntl(fd, F_SETPIPE_SZ, pipe_bytes)
                except OSError as e:
                    log.write("pipe size kept: %s\n" % e)
                log.write("pipe bytes %d\n" % fcntl.fcntl(fd, F_GETPIPE_SZ))
                header = read_exact(fd, HEADER_BYTES)
                if len(header) < HEADER_BYTES:
                    if not header:
                        time.sleep(0.02)   # no writer yet: a FIFO reads as ended
                    continue
                try:
                    channels, rate, block = parse_header(header)
                except ValueError as e:
                    log.write("not a stream: %s\n" % e)
                    continue
                if play(fd, capture, log, channels, rate, block, realtime) > 0:
                    return
            finally:
                os.close(fd)


def record(capture_path, log_path, command):
    import subprocess
    signal.signal(signal.SIGTERM, on_term)
    rec = subprocess.Popen(command, stdout=subprocess.PIPE)
    fd = rec.stdout.fileno()
    total = 0
    with open(capture_path, "wb") as capture, open(log_path, "w") as log:
        log.write("stream channels 2 rate 44100\n")
        log.write("recorder %s\n" % " ".join(command))
        while not stopping:
            ready, _, _ = select.select([fd], [], [], 0.2)
            if not ready:
                continue
            chunk = os.read(fd, 65536)
            if not chunk:
                break
            now = time.time()
            capture.write(chunk)
            total += len(chunk)
            # Frames recorded by then: the last of them reached the sink no later.
            log.write("chunk %.6f %d\n" % (now, total // 4))
        capture.flush()
    if rec.poll() is None:
        rec.terminate()
    rec.wait()


def stamp(out_path, stamps_path):
    done = 0
    with open(out_path, "wb") as out, open(stamps_path, "w") as stamps:
        while True:
            chunk = os.read(0, 65536)
            if not chunk:
                return
            stamps.write("%.6f %d\n" % (time.time(), done))
            stamps.flush()
            out.write(chunk)
            out.flush()
            done += len(chunk)


# ---- the analysis -----------------------------------------------------------------------

# Sounds the game plays, found in the capture by normalised cross-correlation.
SOUNDS = ["rotate", "start", "ready", "go", "match1", "match2", "match3", "match4", "match5",
          "win", "loss"]
TEMPLATE_SECONDS = 0.25     # the onset is what tells the sounds apart
FOUND_SCORE = 0.7           # likeness of a sound that is there (alone it scores 1)
# A sound played at full volume and centred comes out at half volume on each side; music
# that happens to resemble a sound is far quieter.
FOUND_GAIN = 0.35
SAME_SOUND_SECONDS = 0.3    # two finds of one sound closer than this are one
ONE_ONSET_SECONDS = 0.05    # two sounds found closer than this are one, the likelier
LEVEL_WINDOW = 0.1          # seconds per level reading
QUIET_WINDOW = 0.05
MUSIC_DB = -40.0            # music is playing above this
FADED_DB = -55.0            # a fade has ended below this
MENU_MUSIC_SECONDS = 1.0
PRESS_DELAY_MS = 100.0
MAX_DELAY_SECONDS = 3.0     # a sound this long after its press belongs to a later one
MENU_TEXT = b"encountered a problem reading savegame."   # written as the menu starts
RECORD_WINDOW_SECONDS = 0.5
LOST_SOUND_SECONDS = 0.6        # a press's sound is heard within this, or lost in an underrun told then
GAP_MIN_FRAMES = 64             # 1.5 ms of digital silence: music is never that still
GAP_TOLD_BEFORE_SECONDS = 0.2   # slack for tying the recording to the clock
GAP_TOLD_AFTER_SECONDS = 0.5


class Run:
    """Everything one sound run left in its work folder.

    Positions are frames of the stream the game wrote. What the card played holds the
    silence of the underruns as well: sounds and levels are judged on the stream, which
    a busy machine delays but does not change, and times on what was played."""

    def __init__(self, work, np):
        self.np = np
        self.rate, self.channels, self.wall0 = 44100, 2, None
        underruns, fills, stalls, self.pipe_bytes = [], [], [], 0
        self.realtime, self.steal = False, []
        chunks = []
        for line in open(os.path.join(work, "pacer.log")):
            f = line.split()
            if f[0] == "chunk":
                chunks.append((float(f[1]), int(f[2])))
            elif f[:2] == ["stream", "channels"]:
                self.channels, self.rate = int(f[2]), int(f[4])
            elif f[:2] == ["start", "wall"]:
                self.wall0 = float(f[2])
            elif f[0] == "underrun":
                underruns.append((int(f[1]), int(f[2]), f[3:] == ["machine"]))
            elif f[0] == "stall":
                stalls.append((int(f[1]), float(f[2]), float(f[3])))
            elif f[0] == "steal":
                self.steal.append(float(f[2]))
            elif f[:2] == ["priority", "realtime"]:
                self.realtime = True
            elif f[0] == "fill":
                fills.append((int(f[1]), int(f[2])))
            elif f[:2] == ["pipe", "bytes"]:
                self.pipe_bytes = int(f[2])
        # Recorded from a server: each piece arrived after its last frame reached the sink.
        # A loaded machine makes the server skip time, so the recording is tied to the clock
        # piece by piece: a piece's last frame reached the sink no later than its arrival,
        # nor than any later piece's arrival less the frames between them (for the pieces
        # of the next half second, beyond which a skip may lie between).
        self.recorded = bool(chunks)
        if chunks:
            arrived = np.array([t for t, _ in chunks])
            ends = np.array([f for _, f in chunks], dtype=np.float64)
            reach = np.searchsorted(ends, ends + RECORD_WINDOW_SECONDS * self.rate, side="right")
            sink = np.array([np.min(arrived[j:k] - (ends[j:k] - ends[j]) / self.rate)
                             for j, k in enumerate(reach)])
            self.chunk_frames, self.chunk_walls = ends, np.maximum.accumulate(sink)
            self.wall0 = self.chunk_walls[0] - ends[0] / self.rate
        if self.wall0 is None:
            raise SystemExit("sound run FAILED: the game never played a stream")
        # The probe's notes, when it watched the game: sounds started, periods written.
        self.plays, self.writes, self.drawn = [], [], []
        self.xruns, self.underflows = [], []
        probe = os.path.join(work, "probe.log")
        if os.path.exists(probe):
            for line in open(probe):
                f = line.split()
                if f[0] == "xrun":
                    self.xruns.append(float(f[1]))
                elif f[0] == "underflow":
                    self.underflows.append(float(f[1]))
                elif f[0] == "frame":
                    self.drawn.append(float(f[1]))
                elif f[0] == "play":
                    self.plays.append(float(f[1]))
                elif f[0] == "write":
                    self.writes.append((float(f[1]), int(f[2])))
        raw = np.fromfile(os.path.join(work, "capture.raw"), dtype="<i2")
        heard = raw[: len(raw) // self.channels * self.channels].reshape(-1, self.channels)
        if self.recorded:
            underruns = self.recorded_gaps(heard)
        dry = np.zeros(len(heard), dtype=bool)
        for at, n, _ in underruns:
            dry[at:at + n] = True
        self.played = np.flatnonzero(~dry)          # where each stream frame was heard
        self.frames = heard[self.played]
        self.mono = self.frames.astype(np.float64).mean(axis=1) / 32768.0
        self.heard_seconds = len(heard) / self.rate
        # Underruns and pipe fill at the stream frame that played next.
        self.underruns = [(self.at_played(at), n, machine) for at, n, machine in underruns]
        # Machine stalls as (wall-clock start, end, ms the host took).
        self.stalls = [(self.wall0 + at / self.rate - ms / 1000.0, self.wall0 + at / self.rate, host)
                       for at, ms, host in stalls]
        self.fills = [(self.at_played(at), n) for at, n in fills]
        self.events = []
        for line in open(os.path.join(work, "events.log")):
            f = line.split()
            self.events.append((float(f[0]), f[1], f[2] if len(f) > 2 else ""))
        self.menus = self.text_times(work, MENU_TEXT)
        self.excused = []
        self.node_errors = read_pw_top(os.path.join(work, "xruns.log"))
    def recorded_gaps(self, heard):
        """The underruns heard in a server's recording: where the sink got nothing from the
        game it played silence, digital zeros, which the game's own stream has only between
        tunes. A stretch of zeros is taken for an underrun when ALSA or the server told the
        game of one while it lasted (the game hears of it when it next writes, so up to a
        stall's length after it began)."""
        np = self.np
        silent = np.all(heard == 0, axis=1).astype(np.int8)
        edges = np.flatnonzero(np.diff(np.concatenate(([0], silent, [0]))))
        told = np.sort(np.array(self.xruns + self.underflows, dtype=np.float64))
        gaps = []
        for a, b in zip(edges[0::2], edges[1::2]):
            if b - a < GAP_MIN_FRAMES:
                continue
            wa = float(np.interp(a, self.chunk_frames, self.chunk_walls))
            wb = float(np.interp(b, self.chunk_frames, self.chunk_walls))
            j = np.searchsorted(told, wa - GAP_TOLD_BEFORE_SECONDS)
            if j < len(told) and told[j] <= wb + GAP_TOLD_AFTER_SECONDS:
                gaps.append((int(a), int(b - a), False))
        return gaps

    def told_between(self, a, b):
        """How many underruns ALSA or the server told the game of in wall-clock [a, b]."""
        return sum(1 for t in self.xruns + self.underflows if a <= t <= b)

    def text_times(self, work, text):
        """Wall-clock times at which the game wrote each occurrence of text to stderr."""
        data = open(os.path.join(work, "stderr.log"), "rb").read()
        stamps = [tuple(map(float, l.split())) for l in open(os.path.join(work, "stderr.stamps"))]
        times, at = [], data.find(text)
        while at >= 0:
            times.append(max(t for t, before in stamps if before <= at))
            at = data.find(text, at + 1)
        return times

    def at_played(self, played):
        return int(self.np.searchsorted(self.played, played))

    def frame(self, wall):
        """The stream frame heard at (or first after) a wall-clock time."""
        if self.recorded:
            return self.at_played(int(round(self.np.interp(wall, self.chunk_walls, self.chunk_frames))))
        return self.at_played(int(round((wall - self.wall0) * self.rate)))

    def wall(self, frame):
        frame = min(max(frame, 0), len(self.played) - 1)
        if self.recorded:
            return float(self.np.interp(self.played[frame], self.chunk_frames, self.chunk_walls))
        return self.wall0 + self.played[frame] / self.rate

    def levels(self, a, b, window):
        """(first frame, dBFS) of each whole window of the stream in frames [a, b)."""
        np = self.np
        w = int(window * self.rate)
        a, b = max(a, 0), min(b, len(self.mono))
        out = []
        for s in range(a, b - w + 1, w):
            rms = np.sqrt(np.mean(self.mono[s:s + w] ** 2))
            out.append((s, 20 * np.log10(max(rms, 1e-10))))
        return out

    def underruns_in(self, a, b, machine=None):
        """Count and ms of the underruns in [a, b): all of them, or only those that did
        (machine=True) or did not (False) follow a stall of the whole machine."""
        hits = [n for at, n, m in self.underruns if a <= at < b and (machine is None or m == machine)]
        return len(hits), 1000.0 * sum(hits) / self.rate

    def in_stall(self, a, b):
        """Whether wall-clock [a, b] meets a machine stall or its grace."""
        return any(a < end + STALL_GRACE_SECONDS and b > start for start, end, _ in self.stalls)

    def pipe_ms_at(self, frame):
        """How long what was heard at frame had waited in the test's own pipe."""
        before = [fill for at, fill in self.fills if at <= frame]
        return 1000.0 * (before[-1] if before else 0) / self.rate


ESCAPE = None


def is_subsequence(part, whole):
    it = iter(whole)
    return all(any(x == y for y in it) for x in part)


def read_pw_top(path):
    """What pw-top showed in each snapshot of xruns.log: [(label, {node name: ERR})], the
    last figure the snapshot drew for each node. A snapshot is the line "snapshot LABEL"
    and then what pw-top wrote to its terminal."""
    import re
    global ESCAPE
    ESCAPE = ESCAPE or re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|\([A-Z0-9])")
    if not os.path.exists(path):
        return []
    snaps = []
    text = open(path, "rb").read().decode("utf-8", "replace")
    for part in text.split("snapshot ")[1:]:
        label, _, screen = part.partition("\n")
        errors = {}
        # Each row ends with a carriage return; the escapes between its cells become spaces.
        for row in ESCAPE.sub(" ", screen).split("\r"):
            f = row.split()
            if len(f) >= 10 and f[1].isdigit() and f[8].isdigit():
                name = " ".join(f[9:])
                for fmt in ("S16LE 2 44100", "F32P 2 48000", "F32LE 2 48000", "S16LE 2 48000"):
                    name = name.replace(fmt, "")
                name = name.replace("+", "").strip()
                errors[name] = int(f[8])
        snaps.append((label.strip(), errors))
    return snaps


def load_templates(np, snd):
    out = {}
    for name in SOUNDS:
        path = os.path.join(snd, name + ".wav")
        data = open(path, "rb").read()
        at = data.find(b"data")
        if at < 0:
            raise SystemExit("sound run FAILED: %s has no data chunk" % path)
        n = struct.unpack("<I", data[at + 4:at + 8])[0]
        pcm = np.frombuffer(data[at + 8:at + 8 + n], dtype="<i2").astype(np.float64) / 32768.0
        out[name] = pcm[: int(TEMPLATE_SECONDS * 44100)]
    return out


def correlate(np, x, t):
    """At every start in x (len(x)-len(t)+1 of them): how alike x is to template t there
    (normalised cross-correlation, 1 for the same shape) and at what gain t would fit."""
    m = len(t)
    size = 1 << int(np.ceil(np.log2(len(x) + m)))
    corr = np.fft.irfft(np.fft.rfft(x, size) * np.conj(np.fft.rfft(t, size)), size)[: len(x) - m + 1]
    sq = np.concatenate(([0.0], np.cumsum(x * x)))
    energy = sq[m:] - sq[:-m]
    tt = float(np.dot(t, t))
    score = corr / np.sqrt(tt * np.maximum(energy, 1e-20))
    score[energy < m * 1e-7] = 0.0      # below -70 dBFS: nothing to find, and ratios run wild
    return score, corr / tt


def find_sounds(run, templates):
    """Every sound of the game in the stream: (frame, name, likeness, gain), in time order."""
    np = run.np
    longest = max(len(t) for t in templates.values())
    block = 1 << 19
    candidates = []
    for name in SOUNDS:
        t = templates[name]
        at, score, gain = [], [], []
        for start in range(0, len(run.mono), block):
            seg = run.mono[start:start + block + longest]
            if len(seg) < len(t):
                continue
            s, g = correlate(np, seg, t)
            s, g = s[:block], g[:block]
            hit = np.flatnonzero((s >= FOUND_SCORE) & (g >= FOUND_GAIN) & (g <= 1.0))
            at.append(hit + start)
            score.append(s[hit])
            gain.append(g[hit])
        if at:
            at, score, gain = np.concatenate(at), np.concatenate(score), np.concatenate(gain)
            for i in keep_peaks(np, at, score, int(SAME_SOUND_SECONDS * run.rate)):
                candidates.append((int(at[i]), name, float(score[i]), float(gain[i])))
    # Where two sounds claim one onset (the chimes are alike), the likelier one was played;
    # a part of a sound's onset that resembles another sound's start is still the first one.
    kept = []
    for c in sorted(candidates, key=lambda c: -c[2]):
        if not any(k[0] - ONE_ONSET_SECONDS * run.rate < c[0] < k[0] + len(templates[k[1]]) for k in kept):
            kept.append(c)
    return sorted(kept)


def keep_peaks(np, at, score, gap):
    """Indices of the best scores, each at least gap frames from any better one."""
    kept = []
    taken = []
    for i in np.argsort(-score):
        j = np.searchsorted(taken, at[i])
        if (j < len(taken) and taken[j] - at[i] < gap) or (j > 0 and at[i] - taken[j - 1] < gap):
            continue
        taken.insert(j, at[i])
        kept.append(i)
    return kept


class Checks:
    def __init__(self):
        self.failed = []

    def need(self, ok, what):
        if not ok:
            self.failed.append(what)
        return ok


def match_presses(run, found, presses):
    """Pairs each press that plays a sound with its sound: the latest press of that sound
    before a find takes it. Returns {press index: (frame, delay ms)}."""
    heard = {}
    for frame, name, _score, _gain in found:
        wall = run.wall(frame)
        waiting = [i for i, (t, _label, expect) in enumerate(presses)
                   if expect == name and i not in heard and t - 0.01 <= wall <= t + MAX_DELAY_SECONDS]
        if waiting:
            i = waiting[-1]
            heard[i] = (frame, 1000.0 * (wall - presses[i][0]))
    return heard


def analyse(work, snd, strict):
    import numpy as np
    run = Run(work, np)
    templates = load_templates(np, snd)
    found = find_sounds(run, templates)
    checks = Checks()
    presses = [(t, label, expect) for t, kind, label_expect in run.events if kind == "press"
               for label, _, expect in [label_expect.partition(":")]]
    by_label = {}
    for t, label, _ in presses:
        by_label.setdefault(label, t)
    heard = match_presses(run, found, presses)

    checks.need(len(run.menus) >= 2, "the menu started %d times, expected 2" % len(run.menus))
    if len(run.menus) < 2 or "play" not in by_label or "escape" not in by_label or "exit" not in by_label:
        report(run, [], found, presses, heard)
        return checks

    # The countdown: three ready chimes and a go chime, in that order, after Play.
    play_f = run.frame(by_label["play"])
    first_turn = min([t for t, label, _ in presses if label.startswith("turn")] + [by_label["escape"]])
    chimes = [(f, n) for f, n, _, _ in found if play_f <= f < run.frame(first_turn) and n in ("ready", "go")]
    names = [n for _, n in chimes]
    expected = ["ready", "ready", "ready", "go"]
    # Through a server, an underrun cuts into what is heard and can spoil a sound past
    # finding. Unless strict, a chime lost while an underrun was told is excused, the
    # order of those heard still holds (they are the expected ones, less some).
    lost_in_underruns = (not strict and run.recorded and names != expected and
                         is_subsequence(names, expected) and names[-1:] == ["go"] and
                         run.told_between(by_label["play"], run.wall(chimes[-1][0])) > 0)
    if lost_in_underruns:
        run.excused.append("countdown chimes heard: %s (the rest lost in underruns)" % " ".join(names))
    checks.need(names == expected or lost_in_underruns,
                "countdown chimes heard: %s, expected ready ready ready go" % " ".join(names) or "none")
    go_f = chimes[-1][0] if chimes and chimes[-1][1] == "go" else run.frame(first_turn)

    # Each press that plays a sound: heard after it. A turn pressed while the board was still
    # busy with a match (a match sound since the turn before) is ignored by the game.
    prev_turn = by_label["play"]
    for i, (t, label, expect) in enumerate(presses):
        if expect and i not in heard:
            busy = label.startswith("turn") and any(
                n.startswith("match") and run.frame(prev_turn) <= f <= run.frame(t) for f, n, _, _ in found)
            lost = not strict and run.recorded and run.told_between(t, t + LOST_SOUND_SECONDS) > 0
            if lost and not busy:
                run.excused.append("press %s: its %s sound lost in an underrun" % (label, expect))
            checks.need(busy or lost, "press %s: no %s sound heard after it" % (label, expect))
        if label.startswith("turn"):
            prev_turn = t
    turns = [i for i, (_, label, _) in enumerate(presses) if label.startswith("turn")]
    checks.need(any(i in heard for i in turns), "no turn of the board was heard")

    menu1, menu2 = run.frame(run.menus[0]), run.frame(run.menus[1])
    esc_f, exit_f = run.frame(by_label["escape"]), run.frame(by_label["exit"])
    title_f = run.frame(min(t for t, label, _ in presses if label.startswith("title")))
    end_f = len(run.mono)
    phases = [("menu", menu1, play_f), ("to the round", play_f, go_f), ("round", go_f, esc_f),
              ("back to menu", esc_f, menu2), ("menu again", menu2, exit_f), ("leaving", exit_f, end_f)]

    # Music: in the menu soon after it starts (before any press), and through the round.
    onset = next((s for s, db in run.levels(menu1, title_f, LEVEL_WINDOW) if db > MUSIC_DB), None)
    if checks.need(onset is not None, "no music in the menu before the first press"):
        run.menu_music_s = run.wall(onset + int(LEVEL_WINDOW * run.rate)) - run.menus[0]
        if strict:
            checks.need(run.menu_music_s <= MENU_MUSIC_SECONDS,
                        "menu music reached %.0f dBFS only after %.2f s" % (MUSIC_DB, run.menu_music_s))
    round_levels = [db for _, db in run.levels(go_f, esc_f, LEVEL_WINDOW)]
    checks.need(round_levels and np.median(round_levels) > MUSIC_DB,
                "round music at %s dBFS" % ("%.1f" % np.median(round_levels) if round_levels else "no reading"))

    # Leaving fades the music out before the next tune starts (or the game ends): after Play
    # the round's tune must then come up before the countdown; after Escape, the menu's
    # tune starts with the menu.
    run.fades = {}
    for label, a, b, tune in (("play", play_f, chimes[0][0] if chimes else go_f, True),
                              ("escape", esc_f, menu2, False), ("exit", exit_f, end_f, False)):
        quiet = next((s for s, db in run.levels(a, b, QUIET_WINDOW) if db < FADED_DB), None)
        if checks.need(quiet is not None, "after %s the music never fell below %.0f dBFS before the next tune"
                       % (label, FADED_DB)):
            run.fades[label] = run.wall(quiet) - run.wall(a)
            if tune:
                checks.need(any(db > MUSIC_DB for _, db in run.levels(quiet, b, LEVEL_WINDOW)),
                            "after %s no new tune came up before the countdown" % label)

    full = int(np.count_nonzero((run.frames == 32767) | (run.frames == -32768)))
    checks.need(full == 0, "%d samples at full scale" % full)

    if strict:
        # The test's own pipe is no part of a player's machine.
        for i, (frame, delay) in heard.items():
            card = delay - run.pipe_ms_at(frame)
            checks.need(card <= PRESS_DELAY_MS, "press %s heard after %.0f ms" % (presses[i][1], card))
        if run.recorded:
            # What the server and ALSA said of the round.
            wa, wb = run.wall(go_f), run.wall(esc_f)
            told = [t for t in run.underflows + run.xruns if wa <= t < wb]
            checks.need(not told, "%d underruns told in the round" % len(told))
            game = game_node_errors(run)
            checks.need(game is None or game[1] == game[0],
                        "the server counted %s xruns of the game's stream in the round" % (
                            "-" if game is None else game[1] - game[0]))
        else:
            n, ms = run.underruns_in(go_f, esc_f, machine=False)
            checks.need(n == 0, "%d underruns (%.0f ms) in the round while the machine ran" % (n, ms))
    report(run, phases, found, presses, heard)
    return checks


def game_node_errors(run):
    """The ERR pw-top showed for the game's stream when the round began and when it ended
    (the snapshots "round-start" and "round-end"), or None without them."""
    snaps = dict(run.node_errors)
    if "round-start" not in snaps or "round-end" not in snaps:
        return None
    pick = lambda errors: sum(v for k, v in errors.items() if "plumquist" in k.lower() or "alsa" in k.lower())
    return pick(snaps["round-start"]), pick(snaps["round-end"])


def steps(run, t, heard_wall=None):
    """A press's delay in steps, from the probe: (to the game's tick, to the mix, to the
    ear) in ms, or None. The tick is the game's first sound after the press; the mix, the
    first period the driver wrote after that; the ear, when that period was heard (through
    a server, where the stream's frames cannot be followed: when the sound was heard)."""
    import bisect
    i = bisect.bisect_left(run.plays, t)
    if i == len(run.plays):
        return None
    tick = run.plays[i]
    j = bisect.bisect_left(run.writes, (tick,))
    if j == len(run.writes):
        return None
    mixed, before = run.writes[j]
    if run.recorded:
        if heard_wall is None:
            return None
        return 1000.0 * (tick - t), 1000.0 * (mixed - tick), 1000.0 * (heard_wall - mixed)
    if before >= len(run.played):
        return None
    return 1000.0 * (tick - t), 1000.0 * (mixed - tick), 1000.0 * (run.wall(before) - mixed)


def report(run, phases, found, presses, heard):
    np = run.np
    played_s = lambda f: run.played[min(f, len(run.played) - 1)] / run.rate if len(run.played) else 0.0
    if run.recorded:
        print("sound run through %s: %d Hz, %d channels, %.1f s recorded from the null sink's monitor"
              % (run.route, run.rate, run.channels, run.heard_seconds))
    else:
        print("sound run: %d Hz, %d channels, %.1f s heard, test pipe %d bytes (%.0f ms)"
              % (run.rate, run.channels, run.heard_seconds, run.pipe_bytes,
                 1000.0 * run.pipe_bytes / (2 * run.channels) / run.rate))
    if hasattr(run, "menu_music_s"):
        print("menu music above %.0f dBFS %.2f s after the menu started" % (MUSIC_DB, run.menu_music_s))
    for label, seconds in getattr(run, "fades", {}).items():
        print("music below %.0f dBFS %.2f s after %s" % (FADED_DB, seconds, label))
    print("%-13s %7s %7s %9s %14s %9s %6s" % ("phase", "from s", "to s", "level dB", "underruns",
                                              "machine's", "fps"))
    for name, a, b in phases:
        lv = [db for _, db in run.levels(a, b, LEVEL_WINDOW)]
        n, ms = run.underruns_in(a, b)
        wa, wb = run.wall(a), run.wall(b)
        drawn = sum(1 for t in run.drawn if wa <= t < wb)
        print("%-13s %7.2f %7.2f %9s %5d %6.0f ms %9d %6s" % (
            name, played_s(a), played_s(b), "%.1f" % np.median(lv) if lv else "-", n, ms,
            run.underruns_in(a, b, machine=True)[0],
            "%.0f" % (drawn / (wb - wa)) if run.drawn and wb > wa else "-"))
    print("%-9s %6s %8s %8s %8s | %8s %8s %8s" % ("press", "at s", "heard ms", "pipe ms", "card ms",
                                                  "to tick", "to mix", "to ear"))
    card = []
    for i, (t, label, expect) in enumerate(presses):
        cells = ["%-9s %6.2f" % (label, t - run.wall0)]
        if i in heard:
            frame, delay = heard[i]
            pipe = run.pipe_ms_at(frame)
            card.append(delay - pipe)
            cells.append("%8.0f %8.0f %8.0f" % (delay, pipe, delay - pipe))
        else:
            cells.append("%8s %8s %8s" % ("-" if not expect else "unheard", "", ""))
        split = steps(run, t, run.wall(heard[i][0]) if i in heard else None) if expect else None
        cells.append("| " + ("%8.0f %8.0f %8.0f" % split if split else ""))
        print(" ".join(cells))
    print("sounds found (played s, likeness, gain): " + ", ".join(
        "%s %.2f %.2f %.2f" % (n, played_s(f), sc, g) for f, n, sc, g in found))
    if card:
        print("press to sound%s: median %.0f ms, max %.0f ms over %d presses"
              % (" (as it reached the sink)" if run.recorded else ", less the test pipe",
                 np.median(card), max(card), len(card)))
    if run.writes:
        walls = [w for w, _ in run.writes]
        gaps = np.diff(walls)
        running = [g for a, g in zip(walls, gaps) if not run.in_stall(a, a + g)]
        print("periods written: %d, %.1f ms apart (median), %.1f ms at most, %.1f ms outside machine stalls"
              % (len(run.writes), 1000 * np.median(gaps), 1000 * gaps.max(),
                 1000 * max(running) if running else 0.0))
    if run.recorded:
        for what in run.excused:
            print("excused, as not strict: " + what)
        wa, wb = run.wall(0), run.wall(len(run.mono))
        rounds = [(name, run.wall(a), run.wall(b)) for name, a, b in phases if name == "round"]
        for name, a, b in [("whole run", wa, wb)] + rounds:
            print("told of underruns in the %s: %d by the server (underflows), %d by ALSA (xruns)"
                  % (name, sum(1 for t in run.underflows if a <= t < b), sum(1 for t in run.xruns if a <= t < b)))
        for label, errors in run.node_errors:
            print("pw-top at %s, ERR by node: %s" % (label, ", ".join(
                "%s %d" % (k, v) for k, v in sorted(errors.items())) or "none shown"))
        game = game_node_errors(run)
        if game is not None:
            print("xruns of the game's stream the server counted in the round: %d" % (game[1] - game[0]))
        return
    if run.realtime:
        longest = max((1000.0 * (end - start) for start, end, _ in run.stalls), default=0.0)
        print("machine stalls (the stand-in card, at real-time priority, woke over %.0f ms late): "
              "%d, longest %.0f ms; steal time counted in them %.0f ms, in the whole run %.0f ms"
              % (1000 * STALL_SECONDS, len(run.stalls), longest, sum(h for _, _, h in run.stalls),
                 run.steal[-1] - run.steal[0] if len(run.steal) > 1 else 0.0))
    else:
        print("machine stalls: not told apart (the stand-in card could not run at real-time priority)")
    n, ms = run.underruns_in(0, len(run.mono))
    nm, msm = run.underruns_in(0, len(run.mono), machine=True)
    print("underruns in the whole run: %d (%.0f ms), of them in machine stalls: %d (%.0f ms)" % (n, ms, nm, msm))


def wav_frames(path):
    data = open(path, "rb").read()
    block = struct.unpack("<H", data[32:34])[0]    # bytes per frame, from the fmt chunk
    at = data.find(b"data")
    return struct.unpack("<I", data[at + 4:at + 8])[0] // block


def keep_capture(work, path):
    import wave
    channels, rate = 2, 44100
    for line in open(os.path.join(work, "pacer.log")):
        f = line.split()
        if f[:2] == ["stream", "channels"]:
            channels, rate = int(f[2]), int(f[4])
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(open(os.path.join(work, "capture.raw"), "rb").read())


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == "pace" and len(args) >= 3:
        pace(args[0], args[1], args[2], int(args[3]) if len(args) > 3 else PIPE_BYTES)
    elif cmd == "record" and len(args) >= 3:
        record(args[0], args[1], args[2:])
    elif cmd == "stamp" and len(args) == 2:
        stamp(args[0], args[1])
    elif cmd == "frames" and len(args) == 1:
        print(wav_frames(args[0]))
    elif cmd == "analyse":
        p = argparse.ArgumentParser(prog="soundrun.py analyse")
        p.add_argument("--work", required=True)
        p.add_argument("--snd", required=True)
        p.add_argument("--strict", action="store_true")
        p.add_argument("--keep", help="folder for heard.wav, the capture as a WAV file")
        p.add_argument("--route", default="the stand-in card", help="what played the sound, for the table")
        a = p.parse_args(args)
        if a.keep:
            keep_capture(a.work, os.path.join(a.keep, "heard.wav"))
        Run.route = a.route
        checks = analyse(a.work, a.snd, a.strict)
        for what in checks.failed:
            print("sound run FAILED: " + what)
        sys.exit(1 if checks.failed else 0)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
