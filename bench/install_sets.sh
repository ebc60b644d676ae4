#!/usr/bin/env bash
# Measures what the two install sets add to a minimal Debian 12: builds a
# minbase bookworm chroot with mmdebstrap from the configured mirror, copies
# the committed tree into it, runs `scripts/play.sh --host headless ...`
# there (which installs the play set, builds and plays), then
# `scripts/install-deps.sh` (the rest). Prints the disk space each step
# added to the system (the build tree and the npm tools left out) and fails
# if the play set brought any of the packages only tests need. Needs root; takes minutes and
# the network to the mirror: run it by hand when the sets change, and write
# the figures into README.md.
#   bench/install_sets.sh [SOURCES]   SOURCES: an apt sources file (default:
#                                     /etc/apt/sources.list.d/debian.sources)
set -euo pipefail
cd "$(dirname "$0")/.."
sources=${1:-/etc/apt/sources.list.d/debian.sources}
[ "$(id -u)" -eq 0 ] || { echo "bench/install_sets.sh: needs root (mmdebstrap, chroot)" >&2; exit 1; }
command -v mmdebstrap >/dev/null || { echo "bench/install_sets.sh: needs mmdebstrap" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/prismatollo-sets-XXXXXX")
trap 'rm -rf "$work"' EXIT
git archive --format=tar HEAD >"$work/tree.tar"
cat >"$work/measure.sh" <<'INNER'
#!/bin/sh
# Runs inside the chroot: the disk used by the system, in kB, the source
# and build tree and apt's caches left out.
set -eu
used() {
  apt-get clean
  du -skx --exclude=/src --exclude=/var/lib/apt/lists --exclude=/proc --exclude=/sys \
    --exclude=/dev / | cut -f1
}
mkdir -p /src && tar -xf /tree.tar -C /src
cd /src
apt-get update -qq
base=$(used)
echo "minimal system: $base kB"
scripts/install-deps.sh --play >/install-play.log
mkdir /play && cd /play
/src/scripts/play.sh --host headless --count-us 1 --keys "3 d" --screenshot appeal.png >/dev/null
[ -f appeal.png ] || { echo "scripts/play.sh did not play" >&2; exit 1; }
cd /src
play=$(used)
dpkg-query -W -f='${Package}\n' | sort >/packages-play
# The npm tools come from npm's registry, not from Debian: left out here
# (a lock already in place is taken as installed).
mkdir -p node_modules && touch node_modules/.package-lock.json
scripts/install-deps.sh >/install-test.log
all=$(used)
echo "play set: $(( (play - base) / 1024 )) MB added"
echo "whole set: $(( (all - base) / 1024 )) MB added"
INNER
chmod +x "$work/measure.sh"
mmdebstrap --variant=minbase --mode=root --quiet \
  --customize-hook="copy-in $work/tree.tar $work/measure.sh /" \
  --customize-hook='chroot "$1" /measure.sh' \
  --customize-hook="copy-out /packages-play $work" \
  bookworm "$work/root" "$sources"
unwanted=$(grep -xE 'emscripten|chromium|lintian|cups|cups-client|ghostscript|xvfb|clang|libgtest-dev' \
  "$work/packages-play" || true)
[ -z "$unwanted" ] || { echo "the play set brought: $unwanted" >&2; exit 1; }
echo "the play set brought none of emscripten, chromium, lintian, cups, ghostscript, xvfb, clang"
