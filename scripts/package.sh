#!/usr/bin/env bash
# Builds the Debian package build/prismatollo_VERSION_ARCH.deb: the program
# with Debian's hardening flags, stripped, its Depends worked out from the
# libraries it links, and everything `cmake --install` puts in place.
#   scripts/package.sh            build the package
#   scripts/package.sh --lintian  build it, then check it with lintian
# The last line printed is the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

build=build-deb
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Debian's compiler and linker flags (hardening among them); a game's
# program goes to /usr/games.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games -DPRISMATOLLO_DEBIAN_PACKAGE=ON \
  -DPRISMATOLLO_TESTS=OFF -DPRISMATOLLO_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target prismatollo prismatollo_data >/dev/null
rm -f "$build"/prismatollo_*.deb
(cd "$build" && cpack -G DEB >/dev/null) 2>&1 | { grep -v "^CPackDeb: - Generating dependency list" || true; } >&2
mkdir -p build
deb=$(ls "$build"/prismatollo_*.deb)
cp "$deb" build/
deb="build/$(basename "$deb")"
if [ "${1:-}" = "--lintian" ]; then
  # lintian advises against running as root; it needs no privileges.
  lintianAs=()
  [ "$(id -u)" -ne 0 ] || lintianAs=(runuser -u nobody --)
  "${lintianAs[@]}" lintian --fail-on error,warning --info "$deb" >&2
fi
echo "$deb"
