#!/usr/bin/env bash
# `cmake --install` into a scratch prefix: everything in its standard place,
# valid under desktop-file-validate, appstreamcli and man, and the installed
# program plays a whole game in the caller's directory, away from the build.
# Usage: install_layout_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
source "$here/install_checks.sh"

dir=$(mktemp -d "${TMPDIR:-/tmp}/prismatollo-install-XXXXXX")
trap 'rm -rf "$dir"' EXIT
BASH_TMP=$dir
# A prefix with a space in it, as a home directory may have.
prefix="$dir/a prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
CheckLayout "" "$prefix" bin
[ -f "$prefix/share/doc/prismatollo/LICENSE" ] || fail "no LICENSE in the doc directory"
PlayWholeGame "$prefix/bin/prismatollo" "$build/prismatollo" "$dir/play"

# scripts/uninstall.sh takes it all away again, folders too, and leaves
# what was there before.
mkdir -p "$prefix/share/applications"
touch "$prefix/share/applications/another.desktop"
"$here/../../scripts/uninstall.sh" "$build" >/dev/null
left=$(find "$prefix" -mindepth 1 ! -path "$prefix/share" ! -path "$prefix/share/applications" \
  ! -path "$prefix/share/applications/another.desktop")
[ -z "$left" ] || fail "scripts/uninstall.sh left: $left"
[ -f "$prefix/share/applications/another.desktop" ] || fail "scripts/uninstall.sh removed what was not installed"
echo "cmake --install put everything in place; the installed game played through; uninstall.sh took it away"
