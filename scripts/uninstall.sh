#!/usr/bin/env bash
# Removes what `cmake --install` put in place, as listed in the build
# directory's install_manifest.txt, and then the folders the removal left
# empty, up to the prefix it was installed under (never the prefix itself
# nor anything outside it). Names with spaces are fine.
#   scripts/uninstall.sh [BUILD_DIR]    (default: build-release; with sudo
#                                        for a prefix such as /usr/local)
set -euo pipefail
build=${1:-build-release}
manifest="$build/install_manifest.txt"
[ -f "$manifest" ] || {
  echo "scripts/uninstall.sh: no $manifest: nothing was installed from $build" >&2
  exit 1
}

mapfile -t files <"$manifest"
[ ${#files[@]} -gt 0 ] || { echo "scripts/uninstall.sh: $manifest lists nothing" >&2; exit 1; }
# The prefix: the deepest folder that holds everything installed.
prefix=$(dirname "${files[0]}")
for file in "${files[@]}"; do
  while [ "$prefix" != / ] && [[ "$file" != "$prefix"/* ]]; do
    prefix=$(dirname "$prefix")
  done
done

removed=0
failed=0
folders=()
for file in "${files[@]}"; do
  [ -n "$file" ] || continue
  if [ -e "$file" ] || [ -L "$file" ]; then
    if rm -f -- "$file"; then
      removed=$((removed + 1))
    else
      failed=1
    fi
  fi
  folders+=("$(dirname "$file")")
done
# Each folder that is empty now, and its parents that become so, below the
# prefix.
emptied=0
for folder in "${folders[@]}"; do
  while [ "$folder" != "$prefix" ] && [[ "$folder" == "$prefix"/* ]] && [ -d "$folder" ] &&
    rmdir -- "$folder" 2>/dev/null; do
    emptied=$((emptied + 1))
    folder=$(dirname "$folder")
  done
done
echo "removed $removed files and $emptied empty folders under $prefix"
if [ "$failed" -ne 0 ]; then
  echo "scripts/uninstall.sh: some files could not be removed (with sudo for a system prefix)" >&2
  exit 1
fi
