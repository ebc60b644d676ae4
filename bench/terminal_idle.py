#!/usr/bin/env python3
"""How much the terminal host wakes while the main menu waits for a key.

Runs the built program with --host terminal in a pseudo-terminal of its
own (read all the while, as a terminal would), waits until the menu has
been drawn and the speaker has gone to rest, then counts context switches
(/proc/PID/task/*/status) and CPU time (/proc/PID/stat) over a stretch of
seconds. Prints wake-ups per second of the main thread and of the whole
process, the threads left, and the CPU share of one core, for each way of
sounding: muted, sound on SDL's dummy device, and sound wanted where no
device opens (an audio driver this machine does not have).

    bench/terminal_idle.py [--binary build/prismatollo] [--baseline OTHER]
                           [--seconds 10]

With --baseline, the same figures for another build follow each line.
"""

import argparse
import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time

from process_wakeups import cpu_seconds, switches

MENU_SHOWN = b"c h o i c e :"
# Each way of sounding: the options and SDL's audio driver.
SOUNDS = (("muted", ["--mute"], "dummy"),
          ("dummy device", [], "dummy"),
          ("no device", [], "alsa"))


def read_for(fd, seconds, seen=b""):
    """Reads what the terminal is sent for `seconds`; returns the last bytes."""
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        ready, _, _ = select.select([fd], [], [], max(until - time.monotonic(), 0))
        if ready:
            try:
                seen = (seen + os.read(fd, 65536))[-4096:]
            except OSError:
                break
    return seen


def measure(binary, options, driver, seconds):
    pid, fd = pty.fork()
    if pid == 0:
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("TMUX", "KITTY_", "COLORTERM"))}
        env.update(TERM="xterm-256color", SDL_AUDIODRIVER=driver)
        os.execve(binary, [binary, "--host", "terminal", "--count-us", "1"] + options, env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 80, 0, 0))
    try:
        seen = b""
        deadline = time.monotonic() + 60
        while MENU_SHOWN not in seen:
            if time.monotonic() > deadline:
                raise SystemExit("terminal_idle: the menu never showed")
            seen = read_for(fd, 0.1, seen)
        read_for(fd, 2.5)  # past the last frame of the menu and the speaker's rest
        main0, total0, _ = switches(pid)
        cpu0 = cpu_seconds(pid)
        start = time.monotonic()
        read_for(fd, seconds)
        main1, total1, threads = switches(pid)
        cpu1 = cpu_seconds(pid)
        elapsed = time.monotonic() - start
    finally:
        os.kill(pid, 15)
        read_for(fd, 0.5)
        os.waitpid(pid, 0)
        os.close(fd)
    return ((main1 - main0) / elapsed, (total1 - total0) / elapsed, threads,
            100.0 * (cpu1 - cpu0) / elapsed)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default="build/prismatollo")
    parser.add_argument("--baseline", help="another build to measure beside it")
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()
    if os.path.exists("/dev/snd"):
        print("terminal_idle: this machine has /dev/snd, so 'no device' may find one")
    print(f"menu waiting for a key in a terminal, {args.seconds:g} s:")
    for sound, options, driver in SOUNDS:
        for name, binary in (("this build", args.binary), ("baseline", args.baseline)):
            if binary is None:
                continue
            loop, process, threads, cpu = measure(binary, options, driver, args.seconds)
            print(f"  {sound:12}  {name:10}  main thread {loop:6.1f} wake-ups/s   "
                  f"whole process {process:6.1f} wake-ups/s   {threads:2d} threads   "
                  f"CPU {cpu:5.2f} % of a core")
    return 0


if __name__ == "__main__":
    sys.exit(main())
