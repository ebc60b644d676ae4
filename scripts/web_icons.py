#!/usr/bin/env python3
"""Writes the page's app icons as PNG files: the disc of the game on its
blue background, as icon.svg draws it, at 192 and 512 pixels."""
import struct
import sys
import zlib

BLUE = (0x00, 0x00, 0xAA)
MAGENTA = (0xAA, 0x00, 0xAA)
WHITE = (0xFF, 0xFF, 0xFF)
SIZES = (192, 512)


def pixel(x, y, size):
    # The SVG's 32-unit square: a disc of radius 9 with a ring of width 1.
    unit = size / 32.0
    dx = (x + 0.5) / unit - 16.0
    dy = (y + 0.5) / unit - 16.0
    distance = (dx * dx + dy * dy) ** 0.5
    if distance <= 8.5:
        return MAGENTA
    if distance <= 9.5:
        return WHITE
    return BLUE


def png(size):
    """The icon as a PNG of 2 bits a pixel in a palette of its three colours
    (a tenth of the bytes of 24-bit colour)."""
    colours = [BLUE, MAGENTA, WHITE]
    rows = bytearray()
    for y in range(size):
        rows.append(0)  # no filter
        for x in range(0, size, 4):
            byte = 0
            for i in range(4):
                index = colours.index(pixel(x + i, y, size)) if x + i < size else 0
                byte |= index << (6 - 2 * i)
            rows.append(byte)

    def chunk(kind, data):
        body = kind + data
        crc = zlib.crc32(body) & 0xFFFFFFFF
        return struct.pack(">I", len(data)) + body + struct.pack(">I", crc)

    header = struct.pack(">IIBBBBB", size, size, 2, 3, 0, 0, 0)
    palette = b"".join(bytes(colour) for colour in colours)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"PLTE", palette) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def main():
    folder = sys.argv[1]
    for size in SIZES:
        with open(f"{folder}/icon-{size}.png", "wb") as out:
            out.write(png(size))


if __name__ == "__main__":
    main()
