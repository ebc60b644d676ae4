#!/usr/bin/env python3
"""How much the window host wakes while the main menu waits for a key.

Runs the built program in a window on a private Xvfb, waits until its
trace says it waits for a key (the menu, after the intro), then counts
context switches (/proc/PID/task/*/status) and CPU time (/proc/PID/stat)
over a stretch of seconds. Prints wake-ups per second of the event loop's
thread and of the whole process, and the CPU share of one core.

    bench/window_idle.py [--binary build/prismatollo] [--baseline OTHER]
                         [--seconds 10] [--mute | --no-device]

--no-device leaves SDL to find a sound device where there is none (an
audio driver that does not exist on this machine), so the figures show
what is left running when no device opens.

With --baseline, the same figures for another build (the change undone)
follow on the next line.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

from process_wakeups import cpu_seconds, switches

# SDL's audio driver for each way of running: a device that always opens,
# none at all (--mute), and a driver that finds no device.
AUDIO_DRIVERS = {"dummy device": "dummy", "muted": "dummy", "no device": "alsa"}


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
         "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise SystemExit("window_idle: Xvfb did not start")
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def measure(binary, display, seconds, sound, workdir):
    trace = os.path.join(workdir, "idle.trace")
    if os.path.exists(trace):
        os.remove(trace)
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER=AUDIO_DRIVERS[sound],
               XDG_STATE_HOME=os.path.join(workdir, "state"))
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("SDL_VIDEODRIVER", None)
    args = [binary, "--count-us", "1", "--trace", trace,
            "--printer", os.path.join(workdir, "lpt1.txt"),
            "--capture-dir", workdir]
    if sound == "muted":
        args.append("--mute")
    program = subprocess.Popen(args, env=env, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 60
        while True:
            if program.poll() is not None:
                raise SystemExit(f"window_idle: {binary} ended early")
            if time.monotonic() > deadline:
                raise SystemExit("window_idle: the menu never waited for a key")
            try:
                with open(trace) as f:
                    if any(line.startswith("idle ") for line in f):
                        break
            except FileNotFoundError:
                pass
            time.sleep(0.05)
        time.sleep(2.0)  # past the last frame of the menu and the speaker's rest
        main0, total0, _ = switches(program.pid)
        cpu0 = cpu_seconds(program.pid)
        start = time.monotonic()
        time.sleep(seconds)
        main1, total1, _ = switches(program.pid)
        cpu1 = cpu_seconds(program.pid)
        elapsed = time.monotonic() - start
    finally:
        program.terminate()
        program.wait()
    return ((main1 - main0) / elapsed, (total1 - total0) / elapsed,
            100.0 * (cpu1 - cpu0) / elapsed)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default="build/prismatollo")
    parser.add_argument("--baseline", help="another build to measure beside it")
    parser.add_argument("--seconds", type=float, default=10.0)
    choice = parser.add_mutually_exclusive_group()
    choice.add_argument("--mute", action="store_true", help="no audio device, so no audio thread")
    choice.add_argument("--no-device", action="store_true", help="sound wanted, no device opens")
    args = parser.parse_args()
    sound = "muted" if args.mute else "no device" if args.no_device else "dummy device"
    if sound == "no device" and os.path.exists("/dev/snd"):
        raise SystemExit("window_idle: --no-device needs a machine without /dev/snd")
    if shutil.which("Xvfb") is None:
        raise SystemExit("window_idle: needs Xvfb")
    server, display = start_xvfb()
    try:
        with tempfile.TemporaryDirectory(prefix="prismatollo-idle-") as workdir:
            print(f"menu waiting for a key, {args.seconds:g} s, {sound}:")
            for name, binary in (("this build", args.binary), ("baseline", args.baseline)):
                if binary is None:
                    continue
                loop, process, cpu = measure(binary, display, args.seconds, sound, workdir)
                print(f"  {name:10}  event loop {loop:7.1f} wake-ups/s   "
                      f"whole process {process:7.1f} wake-ups/s   CPU {cpu:5.2f} % of a core")
    finally:
        server.terminate()
        server.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
