#!/usr/bin/env python3
"""Prints the size of the intro as a --gif file: a headless run from the
intro's first frame to the menu, its bytes, frames and length.

Usage: bench/gif_size.py [BUILD_DIR] [-- EXTRA OPTIONS]   (default build/)
"""
import os
import subprocess
import sys
import tempfile

BUDGET_BYTES = 400 * 1024


def frames_of(data):
    """The GIF's frames as (left, top, width, height, delay in hundredths)."""
    at = 13
    flags = data[10]
    if flags & 0x80:
        at += 3 << ((flags & 7) + 1)
    frames, delay = [], 0
    while at < len(data):
        block = data[at]
        if block == 0x3B:  # trailer
            break
        if block == 0x21:  # extension: label, then sub-blocks
            if data[at + 1] == 0xF9:
                delay = data[at + 4] | data[at + 5] << 8
            at += 2
            while data[at]:
                at += data[at] + 1
            at += 1
            continue
        if block != 0x2C:
            raise ValueError("unexpected block %#x at %d" % (block, at))
        left, top, width, height = (int.from_bytes(data[at + i:at + i + 2], "little")
                                    for i in (1, 3, 5, 7))
        local = data[at + 9]
        at += 10
        if local & 0x80:
            at += 3 << ((local & 7) + 1)
        at += 1  # LZW minimum code size
        while data[at]:
            at += data[at] + 1
        at += 1
        frames.append((left, top, width, height, delay))
    return frames


def main():
    args = sys.argv[1:]
    extra = []
    if "--" in args:
        extra = args[args.index("--") + 1:]
        args = args[:args.index("--")]
    build = args[0] if args else "build"
    program = os.path.join(build, "prismatollo")
    with tempfile.TemporaryDirectory() as scratch:
        gif = os.path.join(scratch, "intro.gif")
        subprocess.run([program, "--host", "headless", "--gif", gif] + extra, check=True)
        data = open(gif, "rb").read()
    frames = frames_of(data)
    seconds = sum(frame[4] for frame in frames) / 100
    print("intro to the menu as a GIF: %d bytes (%.1f KiB, budget %d KiB), %d frames, %.2f s"
          % (len(data), len(data) / 1024, BUDGET_BYTES // 1024, len(frames), seconds))
    return 0 if len(data) <= BUDGET_BYTES else 1


if __name__ == "__main__":
    sys.exit(main())
