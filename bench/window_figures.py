#!/usr/bin/env python3
"""Figures of the window host, measured on a virtual X display.

Runs the built program under Xvfb with `--host window --trace FILE`, types
keys with xdotool, and prints one line per figure: start-up to the first
presented frame, idle CPU on each waiting screen, key latency (from the key
event reaching the host, and from xdotool sending it, to the next frame
with a new picture), start-up over several runs split at the host's open,
and peak memory (VmHWM) with what makes it up: anonymous and file pages,
threads and the largest mappings.

Needs Debian's xvfb and xdotool. Usage:
  bench/window_figures.py [--binary build/prismatollo] [--screen NAME=KEYS ...]
                          [--startup-runs N] [--renderer opengl|software]
KEYS are xdotool key names separated by blanks, e.g. challenge="1".
--renderer sets SDL_RENDER_DRIVER, e.g. to measure OpenGL where the host
would choose the software renderer.
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

DEFAULT_SCREENS = [
    ("menu", ""),
    ("challenge", "1"),
    ("verdict", "1 Return"),
    ("help", "2"),
    ("appeal", "3"),
]
CLOCK_TICKS_PER_SECOND = os.sysconf("SC_CLK_TCK")
SETTLE_SECONDS = 1.0  # no new frame for this long: the screen waits for a key
START_TIMEOUT_SECONDS = 30.0


def monotonic_us():
    # CLOCK_MONOTONIC, the clock the host's "open" line is read on.
    return time.monotonic_ns() // 1000


class VirtualDisplay:
    """An Xvfb server on a free display number, for the life of the object."""

    def __init__(self, size):
        self.number = next(n for n in range(90, 200)
                           if not os.path.exists(f"/tmp/.X11-unix/X{n}")
                           and not os.path.exists(f"/tmp/.X{n}-lock"))
        self.name = f":{self.number}"
        self.process = subprocess.Popen(
            ["Xvfb", self.name, "-screen", "0", f"{size}x24", "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not os.path.exists(f"/tmp/.X11-unix/X{self.number}"):
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise SystemExit("window_figures: Xvfb did not start")
            time.sleep(0.05)

    def close(self):
        self.process.terminate()
        self.process.wait()


class Trace:
    """The host's trace file: open, renderer, key and present lines (and wait, tones, idle)."""

    def __init__(self, path):
        self.path = path

    def lines(self):
        try:
            with open(self.path) as f:
                return [line.split() for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def open_us(self):
        for words in self.lines():
            if words[0] == "open":
                return int(words[1])
        return None

    def renderer(self):
        for words in self.lines():
            if words[0] == "renderer":
                return " ".join(words[1:])
        return "unknown"

    def presents(self):
        return [(int(w[1]), int(w[2])) for w in self.lines() if w[0] == "present"]

    def keys(self):
        return [int(w[1]) for w in self.lines() if w[0] == "key"]


class Run:
    """One run of the program in the window host."""

    def __init__(self, args, display, workdir, name):
        self.trace = Trace(os.path.join(workdir, f"{name}.trace"))
        env = dict(os.environ, DISPLAY=display.name,
                   XDG_STATE_HOME=os.path.join(workdir, "state"))
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("SDL_VIDEODRIVER", None)
        if args.renderer:
            env["SDL_RENDER_DRIVER"] = args.renderer
        command = [args.binary, "--host", "window", "--count-us", str(args.count_us),
                   "--trace", self.trace.path,
                   "--printer", os.path.join(workdir, f"{name}.printer")]
        if not args.sound:
            command.append("--mute")
        self.env = env
        self.launched_us = monotonic_us()
        self.process = subprocess.Popen(command, env=env, cwd=workdir,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.window = None

    def alive(self):
        return self.process.poll() is None

    def wait_first_frame(self):
        deadline = time.monotonic() + START_TIMEOUT_SECONDS
        while not self.trace.presents():
            if not self.alive():
                raise SystemExit("window_figures: the program ended early: " +
                                 self.process.stderr.read().decode(errors="replace").strip())
            if time.monotonic() > deadline:
                raise SystemExit("window_figures: no frame within %d s" % START_TIMEOUT_SECONDS)
            time.sleep(0.002)
        first_us = self.trace.presents()[0][0]
        open_us = self.trace.open_us()
        return open_us + first_us - self.launched_us, first_us

    def settle(self, quiet=SETTLE_SECONDS):
        """Waits until no frame has been presented for `quiet` seconds."""
        count = len(self.trace.presents())
        calm_since = time.monotonic()
        deadline = calm_since + START_TIMEOUT_SECONDS
        while time.monotonic() - calm_since < quiet:
            time.sleep(0.02)
            now_count = len(self.trace.presents())
            if now_count != count:
                count = now_count
                calm_since = time.monotonic()
            if time.monotonic() > deadline:
                raise SystemExit("window_figures: the screen never came to rest")
            if not self.alive():
                raise SystemExit("window_figures: the program ended while settling")

    def xdotool(self, *words):
        subprocess.run(["xdotool", *words], env=self.env, check=True,
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def focus(self):
        if self.window is None:
            found = subprocess.run(["xdotool", "search", "--sync", "--pid", str(self.process.pid)],
                                   env=self.env, check=True, capture_output=True, text=True)
            self.window = found.stdout.split()[0]
        self.xdotool("windowfocus", "--sync", self.window)

    def press(self, key):
        """Sends one key; returns when xdotool sent it (monotonic us)."""
        sent_us = monotonic_us()
        self.xdotool("key", key)
        return sent_us

    def cpu_ticks(self):
        with open(f"/proc/{self.process.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime + stime

    def peak_memory_kb(self):
        with open(f"/proc/{self.process.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def status_fields(self):
        fields = {}
        with open(f"/proc/{self.process.pid}/status") as f:
            for line in f:
                name, _, value = line.partition(":")
                fields[name] = value.split()[0] if value.split() else ""
        return fields

    def largest_mappings(self, count):
        """The mappings with the most resident memory, in KiB, by path."""
        sizes = {}
        current = "[anon]"
        with open(f"/proc/{self.process.pid}/smaps") as f:
            for line in f:
                words = line.split()
                if words and "-" in words[0] and not words[0].endswith(":"):
                    current = words[5] if len(words) > 5 else "[anon]"
                elif words and words[0] == "Rss:":
                    sizes[current] = sizes.get(current, 0) + int(words[1])
        return sorted(sizes.items(), key=lambda item: -item[1])[:count]

    def stop(self):
        if self.alive():
            self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            return self.process.wait()


def measure_cpu(run, seconds):
    ticks = run.cpu_ticks()
    start = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - start
    return (run.cpu_ticks() - ticks) / CLOCK_TICKS_PER_SECOND / elapsed * 100.0


def key_latencies(run, keys, gap_seconds):
    """Presses each key; for each that changed the picture, the time from
    the host's key line, and from xdotool, to the next present."""
    in_host = []
    end_to_end = []
    unchanged = 0
    open_us = run.trace.open_us()
    for key in keys:
        seen_keys = len(run.trace.keys())
        seen_presents = len(run.trace.presents())
        last_generation = run.trace.presents()[-1][1] if seen_presents else 0
        sent_us = run.press(key)
        time.sleep(gap_seconds)
        key_lines = run.trace.keys()[seen_keys:]
        frames = [p for p in run.trace.presents()[seen_presents:] if p[1] != last_generation]
        if not key_lines:
            raise SystemExit(f"window_figures: the key {key} never reached the host")
        if not frames:
            unchanged += 1
            continue
        key_us = key_lines[0]
        frame_us = next((t for t, _ in frames if t >= key_us), None)
        if frame_us is None:
            unchanged += 1
            continue
        in_host.append((frame_us - key_us) / 1000.0)
        end_to_end.append((open_us + frame_us - sent_us) / 1000.0)
    return in_host, end_to_end, unchanged


def describe(values):
    return "median %.1f ms, max %.1f ms over %d keys" % (
        statistics.median(values), max(values), len(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default=os.path.join(os.path.dirname(__file__), "..",
                                                         "build", "prismatollo"))
    parser.add_argument("--count-us", type=int, default=1,
                        help="length of one Delay count; small so the intro passes quickly")
    parser.add_argument("--cpu-seconds", type=float, default=10.0)
    parser.add_argument("--presses", type=int, default=20, help="keys per latency figure")
    parser.add_argument("--desktop", default="1920x1080", help="size of the virtual screen")
    parser.add_argument("--sound", action="store_true", help="do not pass --mute")
    parser.add_argument("--screen", action="append", metavar="NAME=KEYS",
                        help="a waiting screen and the keys that reach it from the menu")
    parser.add_argument("--startup-runs", type=int, default=10,
                        help="extra runs that only measure start-up and memory")
    parser.add_argument("--renderer", help="SDL_RENDER_DRIVER for the program")
    args = parser.parse_args()
    args.binary = os.path.abspath(args.binary)

    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            raise SystemExit(f"window_figures: {tool} is missing (Debian packages xvfb, xdotool)")
    if not os.access(args.binary, os.X_OK):
        raise SystemExit(f"window_figures: no program at {args.binary}; give --binary")
    screens = DEFAULT_SCREENS
    if args.screen:
        screens = [tuple(item.split("=", 1)) if "=" in item else (item, "") for item in args.screen]

    display = VirtualDisplay(args.desktop)
    workdir = tempfile.mkdtemp(prefix="prismatollo-figures-")
    startups = []
    host_startups = []
    peak_kb = 0
    renderer = "unknown"
    try:
        # Start-up alone, the first frame of a fresh run each time.
        composition = None
        for index in range(args.startup_runs):
            run = Run(args, display, workdir, f"startup{index}")
            startup_us, host_us = run.wait_first_frame()
            startups.append(startup_us / 1000.0)
            host_startups.append(host_us / 1000.0)
            run.settle(0.3)
            peak_kb = max(peak_kb, run.peak_memory_kb())
            if composition is None:
                composition = (run.status_fields(), run.largest_mappings(4))
            run.stop()
        for name, keys in screens:
            run = Run(args, display, workdir, name)
            startup_us, host_us = run.wait_first_frame()
            startups.append(startup_us / 1000.0)
            host_startups.append(host_us / 1000.0)
            renderer = run.trace.renderer()
            run.settle()
            run.focus()
            for key in keys.split():
                run.press(key)
                run.settle(0.3)
            run.settle()
            cpu = measure_cpu(run, args.cpu_seconds)
            print("idle CPU, %s: %.2f %% of one core over %.0f s" % (name, cpu, args.cpu_seconds),
                  flush=True)
            peak_kb = max(peak_kb, run.peak_memory_kb())
            run.stop()

        # Key latency where every key changes the picture: menu -> help -> menu.
        run = Run(args, display, workdir, "latency")
        run.wait_first_frame()
        run.settle()
        run.focus()
        in_host, end_to_end, _ = key_latencies(run, ["2", "space"] * (args.presses // 2), 0.25)
        print("key latency, menu and help, key event to new frame: " + describe(in_host))
        print("key latency, menu and help, xdotool to new frame: " + describe(end_to_end))
        # And in the challenge, red up and down one step per key.
        run.press("1")
        run.settle(0.5)
        in_host, end_to_end, unchanged = key_latencies(run, ["2", "w"] * (args.presses // 2), 0.1)
        if in_host:
            print("key latency, challenge, key event to new frame: " + describe(in_host) +
                  (" (%d keys changed nothing)" % unchanged if unchanged else ""))
            print("key latency, challenge, xdotool to new frame: " + describe(end_to_end))
        peak_kb = max(peak_kb, run.peak_memory_kb())
        status = run.stop()

        launches = [total - host for total, host in zip(startups, host_startups)]
        print("start-up to first frame: median %.0f ms (min %.0f, max %.0f) over %d runs; "
              "launch to host open %.0f ms, host open to first frame %.0f ms"
              % (statistics.median(startups), min(startups), max(startups), len(startups),
                 statistics.median(launches), statistics.median(host_startups)))
        print("peak memory (VmHWM): %.1f MiB" % (peak_kb / 1024.0))
        if composition is not None:
            fields, mappings = composition
            print("memory after the first frame: RSS %.1f MiB (anonymous %.1f, files %.1f, "
                  "shared memory %.1f), %s threads" % (
                      int(fields.get("VmRSS", 0)) / 1024.0, int(fields.get("RssAnon", 0)) / 1024.0,
                      int(fields.get("RssFile", 0)) / 1024.0,
                      int(fields.get("RssShmem", 0)) / 1024.0, fields.get("Threads", "?")))
            print("largest mappings: " + ", ".join(
                "%s %.1f MiB" % (os.path.basename(path) or path, kb / 1024.0)
                for path, kb in mappings))
        print("renderer: %s; exit status on SIGTERM: %d" % (renderer, status))
        print("load average during the runs: %.2f (1 min), on %d cores" %
              (os.getloadavg()[0], os.cpu_count()))
    finally:
        display.close()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
