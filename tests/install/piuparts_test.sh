#!/usr/bin/env bash
# Debian's piuparts on the package: in a clean minimal bookworm chroot from
# the configured mirror it installs the package with what it depends on,
# removes it and purges it, and fails if anything is left behind or broken.
# It needs root (chroots, mounts); without it, it says so and does nothing.
# The chroot's base is kept as a tarball in CACHE_DIR, so that a second run
# only unpacks it.
# Usage: piuparts_test.sh PACKAGE.deb CACHE_DIR
set -euo pipefail
deb=$(realpath "$1")
cache=$2
if [ "$(id -u)" -ne 0 ]; then
  echo "piuparts: not run: it needs root for its chroot"
  exit 0
fi
command -v piuparts >/dev/null || { echo "missing piuparts (scripts/install-deps.sh installs it)" >&2; exit 1; }

# The first Debian mirror apt is configured with (deb822 or one-line form).
mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | sed -n 's/^URIs: *\([^ ]*\).*/\1/p' |
  grep -v -- '-security' | head -n 1 || true)
if [ -z "$mirror" ]; then
  mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk '$1 == "deb" && $3 ~ /^bookworm$/ {print $2; exit}' || true)
fi
[ -n "$mirror" ] || { echo "piuparts: no Debian mirror configured in /etc/apt" >&2; exit 1; }

mkdir -p "$cache"
base="$cache/bookworm-base.tgz"
reuse=(--save="$base")
[ -s "$base" ] && reuse=(--basetgz="$base")
log="$cache/piuparts.log"
if ! piuparts --distribution=bookworm --mirror="$mirror main" "${reuse[@]}" --no-upgrade-test \
  --warn-on-others --log-file="$log" "$deb" >/dev/null 2>&1; then
  grep -E 'ERROR|FAIL' "$log" | head -n 40 >&2 || tail -n 40 "$log" >&2
  # A base that a failed run saved may be broken: make it again next time.
  [ "${reuse[0]}" = "--basetgz=$base" ] || rm -f "$base"
  echo "FAIL: piuparts (the whole log: $log)" >&2
  exit 1
fi
echo "piuparts: installed, removed and purged in a clean bookworm chroot from $mirror"
