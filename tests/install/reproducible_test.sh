#!/usr/bin/env bash
# The Debian package does not depend on where, when or with which umask it
# was built: a second build, from a clone of the same tree at another path,
# later, under umask 077, with its build directory named by its full path,
# must give the same bytes as PACKAGE.deb. Where they differ, diffoscope
# says how.
# Usage: reproducible_test.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
repository=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(mktemp -d "${TMPDIR:-/tmp}/prismatollo-again-XXXXXX")
trap 'rm -rf "$dir"' EXIT

# The tree as it stands, changes not yet committed included.
snapshot=$(git -C "$repository" stash create)
snapshot=${snapshot:-HEAD}
clone="$dir/elsewhere/prismatollo-second"
git clone -q --no-checkout "$repository" "$clone"
git -C "$clone" -c advice.detachedHead=false checkout -q "$snapshot"
again=$( (umask 077 && cd "$clone" && BUILD="$clone/build-deb" scripts/package.sh | tail -n 1) )
again="$clone/$again"
if ! cmp -s "$deb" "$again"; then
  echo "FAIL: the package built again at $clone differs from $deb:" >&2
  diffoscope --text - "$deb" "$again" | head -n 60 >&2 || true
  exit 1
fi
echo "the package built again elsewhere, later and under umask 077 is byte for byte the same"
