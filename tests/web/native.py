"""The native headless program as the reference for the page: the same
keys typed into `--host headless`, a screenshot after each, read back as
palette indices and 6-bit palette levels."""
import os
import subprocess
import tempfile

import png

HUNDREDTHS_PER_DAY = 24 * 60 * 60 * 100
# The native run types the route's keys at this virtual time, long after
# its intro has ended, so a challenge there is seeded at a known reading.
KEYS_AT_MS = 60000
# The appeal is taken this long after the credits' key, long after they end.
CREDITS_WAIT_MS = 100000

# DacLevelTo8Bit turned back: the 8-bit level a screenshot holds -> 6 bits.
SIX_BIT = {(level * 255 + 31) // 63: level for level in range(64)}


class Screen:
    """A screen as width, height, palette-index bytes and 256 6-bit triples."""

    def __init__(self, width, height, pixels, palette):
        self.width = width
        self.height = height
        self.pixels = bytes(pixels)
        self.palette = [tuple(entry) for entry in palette]

    def __eq__(self, other):
        return (self.width, self.height, self.pixels, self.palette) == (
            other.width, other.height, other.pixels, other.palette)

    def difference(self, other):
        if (self.width, self.height) != (other.width, other.height):
            return f"{other.width}x{other.height} instead of {self.width}x{self.height}"
        pixels = sum(a != b for a, b in zip(self.pixels, other.pixels))
        entries = sum(a != b for a, b in zip(self.palette, other.palette))
        return f"{pixels} pixels and {entries} palette entries differ"


def read_screenshot(path):
    with open(path, "rb") as file:
        width, height, rows, info = png.Reader(file=file).read()
        pixels = bytearray()
        for row in rows:
            pixels.extend(row)
    palette = [tuple(SIX_BIT[level] for level in entry[:3]) for entry in info["palette"]]
    palette += [(0, 0, 0)] * (256 - len(palette))
    return Screen(width, height, pixels, palette)


def clock_text(hundredths):
    hundredths %= HUNDREDTHS_PER_DAY
    seconds, parts = divmod(hundredths, 100)
    minutes, seconds = divmod(seconds, 60)
    hours, minutes = divmod(minutes, 60)
    return f"{hours:02}:{minutes:02}:{seconds:02}.{parts:02}"


def clock_for_seed(seed_clock):
    """The --clock at which a challenge started at KEYS_AT_MS reads `seed_clock`."""
    return clock_text(seed_clock - KEYS_AT_MS // 10)


def run_route(program, steps, count_us, seed_clock=None):
    """Types `steps` (key, shot name, waits) into the native program: the
    screens after each key, the last screen and the printout."""
    with tempfile.TemporaryDirectory(prefix="prismatollo-native-") as folder:
        items = [f"+{KEYS_AT_MS - 1000}", f"shot:{folder}/menu.png", "+1000"]
        for step in steps:
            items.append(step.key)
            if step.waits:
                items.append(f"+{CREDITS_WAIT_MS}")
            if step.shot:
                items.append(f"shot:{folder}/{step.shot}.png")
        printer = os.path.join(folder, "printer.txt")
        end = os.path.join(folder, "end.png")
        command = [program, "--host", "headless", "--count-us", str(count_us),
                   "--keys", " ".join(items), "--screenshot", end, "--printer", printer]
        if seed_clock is not None:
            command += ["--clock", clock_for_seed(seed_clock)]
        result = subprocess.run(command, capture_output=True, timeout=120)
        if result.returncode != 0:
            raise AssertionError(f"{command} ended with {result.returncode}: {result.stderr!r}")
        screens = {"menu": read_screenshot(f"{folder}/menu.png"), "end": read_screenshot(end)}
        for step in steps:
            if step.shot:
                screens[step.shot] = read_screenshot(f"{folder}/{step.shot}.png")
        printed = b""
        if os.path.exists(printer):
            with open(printer, "rb") as f:
                printed = f.read()
        return screens, printed
