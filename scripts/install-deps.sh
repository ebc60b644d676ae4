#!/usr/bin/env bash
# Installs the Debian 12 packages that building, playing and testing need,
# only those that are missing. Runs apt-get as root, or through sudo.
set -euo pipefail

packages=(
  g++ clang cmake make pkg-config          # compilers and build
  libsdl2-dev libpng-dev                   # window host, screenshots
  libx11-dev                               # the window host on X: its window destroyed from outside
  libchafa-dev                             # terminal host: pictures as block symbols or sixels
  libgif-dev                               # animated GIF recordings
  vgabios                                  # the VGA BIOS fonts and palette, read at build time
  libgtest-dev libbenchmark-dev            # tests and benchmarks
  libclang-rt-14-dev                       # sanitizers and libFuzzer for clang
  xvfb xauth xdotool x11-utils             # window tests and figures without a screen
  tmux                                     # terminal host tests in a real terminal
  xterm fonts-dejavu-core                  # the terminal host in a terminal that speaks sixels
  openbox                                  # the window tests: fullscreen with a window manager
  python3                                  # measuring scripts, picture checks
  python3-flake8                           # the Python tests and scripts checked against .flake8
  dpkg-dev lintian                         # the Debian package and its check
  desktop-file-utils appstream man-db      # checks of the desktop entry, metainfo, manual page
  cups cups-client ghostscript poppler-utils  # printing through a private spooler into a PDF
  emscripten                               # the browser build (scripts/web.sh)
  chromium python3-websocket python3-png   # browser tests and figures, headless
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
run_as_root=()
[ "$(id -u)" -eq 0 ] || run_as_root=(sudo)
"${run_as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${run_as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
