#!/usr/bin/env bash
# Builds the Debian package build/prismatollo_VERSION_ARCH.deb: the program
# built as Debian builds with CMake (build type None, dpkg-buildflags' flags,
# all hardening on), stripped as dh_strip strips, everything `cmake --install`
# puts in place, its Depends worked out by dpkg-shlibdeps from the libraries
# it links, and dpkg-deb putting it together. The result depends neither on
# the builder's umask nor on the time or place of the build: modes are set
# to 0755 and 0644, and the time stamps are the changelog's date unless
# SOURCE_DATE_EPOCH says otherwise.
#   scripts/package.sh            build the package
#   scripts/package.sh --lintian  build it, then check it with lintian; a
#                                 compiler warning or a lintian warning fails
#   BUILD=DIR scripts/package.sh  build in DIR instead of build-deb
# Extra CMake settings (-DPRISMATOLLO_MAINTAINER=..., say) may follow the
# option. The last line printed is the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
lintian=0
if [ "${1:-}" = "--lintian" ]; then
  lintian=1
  shift
fi
# What building the package needs; the check needs lintian too.
if [ "$lintian" -eq 1 ]; then
  scripts/install-deps.sh
else
  scripts/install-deps.sh --package
fi

build=${BUILD:-build-deb}
# The date of the changelog's entry, the time every file of the package has.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  changed=$(sed -n 's/^ -- .*>  //p' packaging/changelog.in | head -n 1)
  SOURCE_DATE_EPOCH=$(date -d "$changed" +%s)
fi
export SOURCE_DATE_EPOCH
# Debian's flags, as debhelper hands them to CMake: the preprocessor's with
# the compiler's, the linker's through LDFLAGS.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
export CXXFLAGS="$CXXFLAGS $CPPFLAGS" CFLAGS="$CFLAGS $CPPFLAGS"
# A game's program goes to /usr/games.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_CXX_FLAGS="$CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games -DPRISMATOLLO_DEBIAN_PACKAGE=ON \
  -DPRISMATOLLO_TESTS=OFF -DPRISMATOLLO_BENCHMARKS=OFF "$@" >/dev/null
# The build's own output is kept in BUILD/build.log; a compiler's warning
# is shown, and with --lintian it fails the package.
if ! cmake --build "$build" -j"$(nproc)" --target prismatollo prismatollo_data >"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  exit 1
fi
if grep -q 'warning:' "$build/build.log"; then
  grep -A12 'warning:' "$build/build.log" >&2
  [ "$lintian" -eq 0 ] || { echo "scripts/package.sh: the build warns" >&2; exit 1; }
fi

# The tree of the package, as root would own it and with the modes a
# package has whatever the umask, laid out as in a source package, which
# dpkg-shlibdeps wants around it (an empty debian/control does).
work="$build/package"
stage="$work/debian/prismatollo"
rm -rf "$work"
mkdir -p "$stage/DEBIAN"
: >"$work/debian/control"
# The staging tree's full path, whether BUILD was given as one or not.
DESTDIR="$(realpath "$stage")" cmake --install "$build" >/dev/null
program="$stage/usr/games/prismatollo"
strip --remove-section=.comment --remove-section=.note "$program"

# The control data: the fields CMake wrote, with those only now known.
architecture=$(dpkg --print-architecture)
depends=$(cd "$work" && dpkg-shlibdeps -O debian/prismatollo/usr/games/prismatollo |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "scripts/package.sh: dpkg-shlibdeps found no Depends" >&2; exit 1; }
# The fonts and the palette come from this VGA BIOS image: its package's
# source is named with the version they were taken from.
vgabios=$(sed -n 's/^PRISMATOLLO_VGABIOS:FILEPATH=//p' "$build/CMakeCache.txt")
owner=$(dpkg-query -S "$vgabios" | head -n 1 | cut -d: -f1)
builtUsing=$(dpkg-query -W -f='${source:Package} (= ${source:Version})' "$owner")
installedSize=$(du -sk --apparent-size --exclude=DEBIAN "$stage" | cut -f1)
sed -e "s/%ARCHITECTURE%/$architecture/" -e "s/%INSTALLED_SIZE%/$installedSize/" \
  -e "s/%DEPENDS%/$depends/" -e "s/%BUILT_USING%/$builtUsing/" \
  "$build/packaging/control" >"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$program"

version=$(sed -n 's/^Version: //p' "$stage/DEBIAN/control")
mkdir -p build
deb="build/prismatollo_${version}_${architecture}.deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
chmod 0644 "$deb"
if [ "$lintian" -eq 1 ]; then
  # lintian advises against running as root; it needs no privileges, only
  # a copy it can read whatever the umask made of build/.
  lintianAs=()
  checked=$deb
  if [ "$(id -u)" -eq 0 ]; then
    lintianAs=(runuser -u nobody --)
    readable=$(mktemp -d)
    trap 'rm -rf "$readable"' EXIT
    chmod 0755 "$readable"
    cp -p "$deb" "$readable/"
    checked="$readable/$(basename "$deb")"
  fi
  # Every tag, also the pedantic, experimental and informational ones.
  "${lintianAs[@]}" lintian --pedantic -E -I --fail-on error,warning "$checked" >&2
fi
echo "$deb"
