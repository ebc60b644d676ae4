#!/usr/bin/env bash
# The window shows the same icon as the desktop's menu entry: on a private X
# server (Xvfb), the program's window carries in _NET_WM_ICON the 64 x 64
# picture that the build drew for the icon theme, pixel for pixel.
# Usage: window_icon_test.sh PRISMATOLLO ICON_64x64.png
set -euo pipefail
program=$(realpath "$1")
icon=$(realpath "$2")
for tool in Xvfb xdotool xprop python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
fail() { echo "FAIL: $*" >&2; exit 1; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/prismatollo-icon-XXXXXX")
xvfbPid=""
gamePid=""
cleanUp() {
  for pid in $gamePid $xvfbPid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$dir"
}
trap cleanUp EXIT

# Xvfb picks a free display and writes its number once it is ready.
exec {displayFd}>"$dir/display"
Xvfb -displayfd "$displayFd" -screen 0 1024x768x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
xvfbPid=$!
for _ in $(seq 300); do
  [ -s "$dir/display" ] && break
  kill -0 "$xvfbPid" 2>/dev/null || { cat "$dir/xvfb.log" >&2; fail "Xvfb ended"; }
  sleep 0.1
done
exec {displayFd}>&-
[ -s "$dir/display" ] || fail "Xvfb gave no display"
export DISPLAY=":$(head -n 1 "$dir/display")"

(cd "$dir" && XDG_STATE_HOME="$dir/state" exec "$program" --host window --mute --count-us 1000000) \
  >"$dir/game.log" 2>&1 &
gamePid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Prismatollo$' | head -n 1) ||
  { cat "$dir/game.log" >&2; fail "no window appeared"; }
xprop -id "$window" -notype 32c _NET_WM_ICON >"$dir/property"
grep -q '=' "$dir/property" || fail "the window has no icon"

python3 - "$icon" "$dir/property" <<'PYTHON' || fail "the window's icon is not the menu entry's"
import re, struct, sys, zlib

def read_rgba_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 6), "not 8-bit RGBA"
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw, stride, rows, previous = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up, corner = previous[i], previous[i - 4] if i >= 4 else 0
            if kind == 1: line[i] = (line[i] + left) & 255
            elif kind == 2: line[i] = (line[i] + up) & 255
            elif kind == 3: line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(line)
        previous = line
    return width, height, b"".join(rows)

width, height, pixels = read_rgba_png(sys.argv[1])
values = [int(v, 0) for v in re.findall(r"0x[0-9a-f]+|\d+", open(sys.argv[2]).read().split("=", 1)[1])]
if values[:2] != [width, height]:
    sys.exit("the window's icon is %s, not %d x %d" % (values[:2], width, height))
wanted = [(a << 24) | (r << 16) | (g << 8) | b
          for r, g, b, a in struct.iter_unpack("4B", pixels)]
if values[2:2 + width * height] != wanted:
    wrong = sum(1 for x, y in zip(values[2:], wanted) if x != y)
    sys.exit("%d of the icon's pixels differ" % wrong)
PYTHON
echo "the window shows the menu entry's icon"
