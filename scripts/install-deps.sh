#!/usr/bin/env bash
# Installs the Debian 12 packages that are missing, as root or through sudo.
#   scripts/install-deps.sh --play     what building and playing the game needs
#   scripts/install-deps.sh --package  that and what building its Debian package needs
#   scripts/install-deps.sh            all that and everything the tests, the
#                                      browser build, the checks and printing need
# To add a package, append it to the set it belongs to: `play` only for what
# the program's own build and run need, `package` for scripts/package.sh,
# `test` for everything else.
set -euo pipefail

play=(
  g++ cmake make pkg-config                # compiler and build
  libsdl2-dev libpng-dev                   # window host, screenshots
  libx11-dev                               # the window host on X: its window destroyed from outside
  libchafa-dev                             # terminal host: pictures as block symbols
  libsixel-dev zlib1g-dev                  # terminal host: sixel pictures, kitty's compressed ones
  libgif-dev                               # animated GIF recordings
  vgabios                                  # the VGA BIOS fonts and palette, read at build time
)

package=(
  dpkg-dev                                 # dpkg-buildflags, dpkg-shlibdeps (scripts/package.sh)
)

test=(
  clang                                    # the second compiler, and libFuzzer
  libgtest-dev libbenchmark-dev            # tests and benchmarks
  libclang-rt-14-dev                       # sanitizers and libFuzzer for clang
  xvfb xauth xdotool x11-utils             # window tests and figures without a screen
  tmux                                     # terminal host tests in a real terminal
  xterm fonts-dejavu-core                  # the terminal host in a terminal that speaks sixels
  mlterm kitty                             # the terminal host in terminals with sixels and kitty pictures
  openbox                                  # the window tests: fullscreen with a window manager
  python3                                  # measuring scripts, picture checks
  python3-flake8                           # the Python tests and scripts checked against .flake8
  lintian                                  # the Debian package's check
  desktop-file-utils appstream man-db      # checks of the desktop entry, metainfo, manual page
  mandoc                                   # the manual page's lint
  git diffoscope-minimal                   # the package built twice from two clones, compared
  piuparts                                 # the package installed, removed and purged in a chroot
  cups cups-client ghostscript poppler-utils  # printing through a private spooler into a PDF
  emscripten                               # the browser build (scripts/web.sh)
  zopfli brotli node-terser                # the site's shortened script and compressed copies
  nginx libnginx-mod-http-brotli-static    # the site served as deployed (scripts/serve_site.py)
  chromium python3-websocket python3-png   # browser tests and figures, headless
  firefox-esr                              # the browser tests' second browser (WebDriver BiDi)
)

npmTools=no
case "${1:-}" in
  --play) packages=("${play[@]}") ;;
  --package) packages=("${play[@]}" "${package[@]}") ;;
  "")
    packages=("${play[@]}" "${package[@]}" "${test[@]}")
    npmTools=yes
    ;;
  --list-play)
    printf '%s\n' "${play[@]}"
    exit 0
    ;;
  --list)
    printf '%s\n' "${play[@]}" "${package[@]}" "${test[@]}"
    exit 0
    ;;
  *)
    echo "usage: scripts/install-deps.sh [--play | --package | --list-play | --list]" >&2
    exit 2
    ;;
esac

# The browser build's checking tools from the npm registry (ESLint,
# Lighthouse), as package-lock.json pins them, into the project's own
# node_modules/ with the machine's Node.js; again only when the lock changed.
installNpmTools() {
  [ "$npmTools" = yes ] || return 0
  local top
  top="$(cd "$(dirname "$0")/.." && pwd)"
  [ "$top/node_modules/.package-lock.json" -nt "$top/package-lock.json" ] && return 0
  if ! command -v npm >/dev/null; then
    echo "prismatollo: the browser tests need Node.js and npm (18 or later)" >&2
    exit 1
  fi
  echo "Installing the npm tools of package-lock.json"
  (cd "$top" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
}

# Node.js and npm for those tools: Debian's (18.20, enough for them) unless
# the machine has an npm of its own, which Debian's must not replace.
if [ "$npmTools" = yes ] && ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  installNpmTools
  exit 0
fi

echo "Installing: ${missing[*]}"
run_as_root=()
[ "$(id -u)" -eq 0 ] || run_as_root=(sudo)
# Other installs may hold dpkg's lock for a while: wait for it, and for the
# package lists' lock, which that option does not cover, try again a while.
apt=(apt-get -o DPkg::Lock::Timeout=600)
for attempt in $(seq 60); do
  "${run_as_root[@]}" env DEBIAN_FRONTEND=noninteractive "${apt[@]}" update -qq && break
  [ "$attempt" -lt 60 ] || exit 1
  sleep 10
done
"${run_as_root[@]}" env DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq \
  --no-install-recommends "${missing[@]}"
installNpmTools
