#!/usr/bin/env bash
# The Debian package: its control data, then installed, played and removed.
# Where it may change the machine (as root with CI set, a throw-away machine)
# it goes through apt-get like a player's; elsewhere dpkg installs it into a
# scratch root of its own and removes it from there.
# Usage: deb_test.sh PACKAGE.deb REFERENCE_PROGRAM
set -euo pipefail
deb=$(realpath "$1")
reference=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
source "$here/install_checks.sh"

dir=$(mktemp -d "${TMPDIR:-/tmp}/prismatollo-deb-XXXXXX")
trap 'rm -rf "$dir"' EXIT
BASH_TMP=$dir

# The control data.
version=$(sed -n 's/^project(prismatollo VERSION \([0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt")
[ "$(dpkg-deb -f "$deb" Package)" = prismatollo ] || fail "the package is not called prismatollo"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "the package is not in the games section"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "the package has no maintainer"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "the package has no description"
depends=$(dpkg-deb -f "$deb" Depends)
# The package names in Depends, one a line, without their versions.
dependNames=$(tr ',' '\n' <<<"$depends" | sed -e 's/(.*//' -e 's/ //g')
# Each library the program links belongs to a package named in Depends.
needed=$(readelf -d "$reference" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for name in $needed; do
  library=$(ldd "$reference" | awk -v name="$name" '$1 == name && $2 == "=>" {print $3}')
  owner=$(dpkg -S "$library" 2>/dev/null || dpkg -S "$(realpath "$library")" 2>/dev/null || true)
  owner=$(head -n 1 <<<"$owner" | cut -d: -f1)
  [ -n "$owner" ] || fail "no package holds $library"
  grep -qxF "$owner" <<<"$dependNames" || fail "Depends ($depends) lacks $owner for $library"
done
# What Debian's other packages say about this one, true and without
# placeholders.
[ "$(dpkg-deb -f "$deb" Suggests)" = cups-client ] || fail "the package does not suggest cups-client (lp)"
vgabios=$(dpkg-query -W -f='${source:Version}' vgabios)
[ "$(dpkg-deb -f "$deb" Built-Using)" = "vgabios (= $vgabios)" ] ||
  fail "Built-Using does not name vgabios $vgabios, whose fonts and palette the program holds"
! dpkg-deb -f "$deb" | grep -E '\.example\b|\bexample\.(org|com|net)\b' || fail "a field names a placeholder"
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/prismatollo/changelog.gz | gunzip |
  grep -E '\.example\b|\bexample\.(org|com|net)\b|UNRELEASED|unstable' && fail "the changelog has a placeholder"
# Modes as a package has them, whatever the umask of the build: 0755 for
# directories and the program, 0644 for everything else (a symbolic link
# has no mode of its own).
listing=$(dpkg-deb -c "$deb")
modes=$(awk '$6 != "./usr/games/prismatollo" && $1 !~ /^l/ {print $1}' <<<"$listing" | sort -u | tr '\n' ' ')
[ "$modes" = "-rw-r--r-- drwxr-xr-x " ] || fail "the package's files and directories have the modes $modes"
grep -q '^-rwxr-xr-x .* \./usr/games/prismatollo$' <<<"$listing" || fail "the program is not 0755"
dpkg-deb -c "$deb" | awk '{print $NF}' | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^$' >"$dir/files"

if [ "$(id -u)" -eq 0 ] && [ -n "${CI:-}" ]; then
  root=""
  env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
  # On PATH for a player: a login shell of an ordinary user.
  found=$(runuser -u nobody -- sh -lc 'command -v prismatollo') || fail "prismatollo is not on a player's PATH"
  [ "$found" = /usr/games/prismatollo ] || fail "prismatollo on PATH is $found"
  man -w prismatollo >/dev/null || fail "man prismatollo finds nothing"
else
  # A scratch root with an empty package database; the libraries the
  # program links come from the machine itself.
  root="$dir/root"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status"
  dpkg --root="$root" --log=/dev/null --force-depends --force-not-root --force-script-chrootless \
    -i "$deb" >/dev/null 2>&1 || fail "dpkg cannot install the package into $root"
  dpkg --root="$root" -s prismatollo | grep -q '^Status: install ok installed' || fail "dpkg does not see the package installed"
fi

CheckLayout "$root" /usr games
mkdir -p "$dir/play"
PlayWholeGame "$root/usr/games/prismatollo" "$reference" "$dir/play"

if [ -z "$root" ]; then
  env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq prismatollo >/dev/null
else
  dpkg --root="$root" --log=/dev/null --force-not-root --force-script-chrootless -r prismatollo >/dev/null 2>&1 ||
    fail "dpkg cannot remove the package"
fi
# Nothing of the package is left but the directories others share.
while read -r path; do
  [ -f "$root$path" ] || [ -L "$root$path" ] && fail "$path is left after removal"
done <"$dir/files"
for left in /usr/share/doc/prismatollo /usr/games/prismatollo; do
  [ ! -e "$root$left" ] || fail "$left is left after removal"
done
if [ -n "$root" ]; then
  leftover=$(find "$root" -path "$root/var" -prune -o -type f -print | head -n 1)
  [ -z "$leftover" ] || fail "$leftover is left after removal"
fi
# Once the game has a home, the package and the metainfo name it, with the
# screenshots there: a configure of its own (nothing built) shows both.
homepage=https://games.invalid/prismatollo/
cmake -S "$here/../.." -B "$dir/configured" -DPRISMATOLLO_HOMEPAGE="$homepage" -DPRISMATOLLO_TESTS=OFF \
  -DPRISMATOLLO_BENCHMARKS=OFF >/dev/null
grep -qx "Homepage: $homepage" "$dir/configured/packaging/control" || fail "the control data lacks the Homepage set"
metainfo="$dir/configured/packaging/org.prismatollo.prismatollo.metainfo.xml"
grep -qF "<image>${homepage}pictures/challenge.png</image>" "$metainfo" || fail "the metainfo lacks the screenshots"
appstreamcli validate --no-net --no-color "$metainfo" >/dev/null ||
  { appstreamcli validate --no-net --no-color "$metainfo" >&2; fail "appstreamcli rejects the metainfo with a home page"; }
# Without a home, none.
! grep -q '^Homepage:' <<<"$(dpkg-deb -f "$deb")" || fail "the package names a home page it does not have"

echo "the package installed, played a whole game and the order form, and went away"
