#!/usr/bin/env python3
"""Figures of the terminal host, measured on a pseudo-terminal of its own.

Runs the built program with `--host terminal --mute` on a pseudo-terminal of
80 x 30 cells that answers the program's question about the terminal (no
pixel protocol, 24-bit colour), types keys into it, and prints one line per
figure: the bytes sent for the whole intro (until the menu has
stood for a second), for the menu standing still over 10 s, for one screen change (the
menu to the help page), for one level step in the challenge, the CPU the
program uses while a screen waits for a key (menu and challenge, 10 s each),
when the menu comes when the terminal reads only 8 KB a second, and the
bytes of a screen change and a level step where the terminal speaks sixels,
the bytes of a whole game with block symbols, sixels and kitty pictures, and
the threads the intro creates (counted with strace, where it is installed).

Usage: bench/terminal_figures.py [--binary build/prismatollo] [--columns N] [--rows N]
"""

import argparse
import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import sys
import tempfile
import termios
import time

CLOCK_TICKS_PER_SECOND = os.sysconf("SC_CLK_TCK")
QUIET_SECONDS = 1.0   # no byte for this long: the screen stands
STILL_SECONDS = 10.0  # how long a standing screen is watched
TIMEOUT_SECONDS = 60.0
DEVICE_ATTRIBUTES = b"\x1b[?62;22c"  # a VT220-like terminal without sixels
SIXEL_ATTRIBUTES = b"\x1b[?62;4;22c"  # the same with sixels
SIXEL_CELL = (9, 18)  # pixels of a cell the sixel terminal reports


class Game:
    def __init__(self, binary, columns, rows, sixels=False, kitty=False, trace=None):
        pid, fd = pty.fork()
        if pid == 0:
            env = dict(os.environ, TERM="xterm-kitty" if kitty else "xterm-256color",
                       COLORTERM="truecolor")
            env.pop("TMUX", None)
            command = [binary, "--host", "terminal", "--mute"]
            if trace:
                # Every thread the game creates, as strace sees it.
                command = ["strace", "-f", "-qq", "-e", "trace=clone,clone3", "-o", trace] + command
            os.execvp(command[0], command)
        self.pid = pid
        self.fd = fd
        pixels = sixels or kitty
        width, height = (columns * SIXEL_CELL[0], rows * SIXEL_CELL[1]) if pixels else (0, 0)
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, width, height))
        self.attributes = SIXEL_ATTRIBUTES if sixels else DEVICE_ATTRIBUTES
        if not trace:
            os.kill(pid, signal.SIGWINCH)
        self.answered = False

    def read_for(self, seconds):
        """Every byte the game sends within `seconds`."""
        got = bytearray()
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return bytes(got)
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                got += self.take()

    def read_until_quiet(self, quiet=QUIET_SECONDS, after=b""):
        """Bytes up to the first `quiet` seconds without any once `after` has
        come, and how long that took."""
        got = bytearray()
        start = time.monotonic()
        last = start
        while time.monotonic() - start < TIMEOUT_SECONDS:
            ready, _, _ = select.select([self.fd], [], [], quiet)
            if not ready and after in got:
                return bytes(got), last - start
            if ready:
                got += self.take()
                last = time.monotonic()
        sys.exit("terminal_figures: the screen never stood still")

    def take(self):
        try:
            chunk = os.read(self.fd, 65536)
        except OSError:
            sys.exit("terminal_figures: the game ended")
        if not self.answered and b"\x1b[c" in chunk:
            os.write(self.fd, self.attributes)
            self.answered = True
        return chunk

    def type(self, keys):
        os.write(self.fd, keys)

    def cpu_seconds(self):
        with open(f"/proc/{self.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS_PER_SECOND

    def cpu_while_standing(self):
        """Share of one core over STILL_SECONDS, and the bytes sent meanwhile."""
        before = self.cpu_seconds()
        start = time.monotonic()
        sent = self.read_for(STILL_SECONDS)
        share = (self.cpu_seconds() - before) / (time.monotonic() - start)
        return share, sent

    def read_slowly_until(self, marker, bytes_per_second):
        """Reads at most `bytes_per_second` until `marker` has come; the bytes and the time."""
        got = bytearray()
        start = time.monotonic()
        chunk = max(1, bytes_per_second // 20)
        while marker not in got:
            if time.monotonic() - start > TIMEOUT_SECONDS:
                sys.exit("terminal_figures: the menu never came over the slow link")
            ready, _, _ = select.select([self.fd], [], [], 1.0)
            if ready:
                try:
                    data = os.read(self.fd, chunk)
                except OSError:
                    sys.exit("terminal_figures: the game ended")
                if not self.answered and b"\x1b[c" in data:
                    os.write(self.fd, self.attributes)
                    self.answered = True
                got += data
            time.sleep(0.05)
        return bytes(got), time.monotonic() - start

    def end(self):
        os.kill(self.pid, signal.SIGTERM)
        os.waitpid(self.pid, 0)

    def wait_for_end(self):
        """Reads on until the game ends by itself; its exit status."""
        while True:
            ready, _, _ = select.select([self.fd], [], [], 0.2)
            if ready:
                try:
                    os.read(self.fd, 65536)
                except OSError:
                    pass
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done:
                return os.waitstatus_to_exitcode(status)


# A whole game: the help page and back, a challenge with a step of each
# level, its verdict, the menu again, and out through the credits and the
# appeal.
WHOLE_GAME_KEYS = (b"2", b"x", b"1", b"2", b"w", b"1", b"q", b"3", b"e", b"\r", b" ", b"3")


def whole_game(binary, columns, rows, **protocol):
    """The bytes of a whole game in a terminal speaking `protocol`."""
    game = Game(binary, columns, rows, **protocol)
    sent = bytearray()
    part, _ = game.read_until_quiet(after=b"B e g i n")
    sent += part
    for key in WHOLE_GAME_KEYS:
        game.type(key)
        part, _ = game.read_until_quiet(0.3)
        sent += part
    if b"D'" not in sent[-4096:]:
        part, _ = game.read_until_quiet(after=b"D'")
        sent += part
    game.type(b"x")
    game.wait_for_end()
    return len(sent)


def intro_threads(binary, columns, rows):
    """Threads the game creates from its start to the menu standing, counted
    by strace; None where strace is missing."""
    if shutil.which("strace") is None:
        return None
    with tempfile.TemporaryDirectory() as folder:
        trace = os.path.join(folder, "clones")
        game = Game(binary, columns, rows, trace=trace)
        game.read_until_quiet(after=b"B e g i n")
        with open(f"/proc/{game.pid}/task/{game.pid}/children") as children:
            program = int(children.read().split()[0])
        os.kill(program, signal.SIGTERM)
        game.wait_for_end()
        with open(trace) as lines:
            return sum(1 for line in lines if "clone" in line and "unfinished" not in line
                       and "= -1" not in line)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default="build/prismatollo")
    parser.add_argument("--columns", type=int, default=80)
    parser.add_argument("--rows", type=int, default=30)
    args = parser.parse_args()

    game = Game(os.path.abspath(args.binary), args.columns, args.rows)
    try:
        # The menu's first choice, each character two cells wide.
        intro, seconds = game.read_until_quiet(after=b"B e g i n")
        print(f"intro, start to the menu standing: {len(intro)} bytes over {seconds:.1f} s")
        menu_cpu, menu_sent = game.cpu_while_standing()
        print(f"menu standing still for {STILL_SECONDS:.0f} s: {len(menu_sent)} bytes, "
              f"CPU {100 * menu_cpu:.2f} % of one core")
        game.type(b"2")
        help_page, _ = game.read_until_quiet()
        print(f"one screen change (menu to help page): {len(help_page)} bytes")
        game.type(b"x")
        game.read_until_quiet()
        game.type(b"1")
        challenge, _ = game.read_until_quiet()
        print(f"one screen change (menu to challenge): {len(challenge)} bytes")
        steps = []
        for key in (b"2", b"w", b"1", b"q", b"3", b"e"):
            game.type(key)
            step, _ = game.read_until_quiet(0.5)
            steps.append(len(step))
        print(f"one level step in the challenge: {min(steps)} to {max(steps)} bytes "
              f"(keys 2 w 1 q 3 e: {' '.join(str(s) for s in steps)})")
        challenge_cpu, challenge_sent = game.cpu_while_standing()
        print(f"challenge waiting for {STILL_SECONDS:.0f} s: {len(challenge_sent)} bytes, "
              f"CPU {100 * challenge_cpu:.2f} % of one core")
    finally:
        game.end()

    # The same intro over a link that takes 8 KB a second: the game keeps its
    # time and drops the frames the link cannot take.
    slow = Game(os.path.abspath(args.binary), args.columns, args.rows)
    try:
        sent, slow_seconds = slow.read_slowly_until(b"B e g i n", 8192)
        print(f"intro over a link of 8 KB/s: the menu after {slow_seconds:.1f} s "
              f"({seconds:.1f} s at full speed), {len(sent)} bytes")
    finally:
        slow.end()

    # A terminal that speaks sixels gets the whole picture again when it
    # changes.
    sixel = Game(os.path.abspath(args.binary), args.columns, args.rows, sixels=True)
    try:
        sixel.read_until_quiet(after=b"B e g i n")
        sixel.type(b"1")
        challenge, _ = sixel.read_until_quiet()
        sixel.type(b"2")
        step, _ = sixel.read_until_quiet(0.5)
        print(f"sixels ({SIXEL_CELL[0]} x {SIXEL_CELL[1]} pixel cells): menu to challenge "
              f"{len(challenge)} bytes, one level step {len(step)} bytes")
    finally:
        sixel.end()

    # A whole game in each protocol: block symbols, sixels, kitty.
    binary = os.path.abspath(args.binary)
    blocks = whole_game(binary, args.columns, args.rows)
    sixels = whole_game(binary, args.columns, args.rows, sixels=True)
    kitty = whole_game(binary, args.columns, args.rows, kitty=True)
    print(f"a whole game ({SIXEL_CELL[0]} x {SIXEL_CELL[1]} pixel cells where pictures are "
          f"pixels): block symbols {blocks} bytes, sixels {sixels} bytes, kitty {kitty} bytes")

    threads = intro_threads(binary, args.columns, args.rows)
    if threads is None:
        print("threads created by the intro: not measured (no strace)")
    else:
        print(f"threads created by the intro, start to the menu standing: {threads}")


if __name__ == "__main__":
    main()
