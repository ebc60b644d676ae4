#!/usr/bin/env bash
# Builds Prismatollo for a browser: build-web/site/ is a folder of static
# files (page, script, wasm, icons, manifest, service worker, and their
# compressed copies) that can be copied to a static web host, under any
# sub-path (docs/DEPLOY.md tells what the host needs).
#   scripts/web.sh              build the site
#   scripts/web.sh serve [PORT] build it, then serve it through nginx on 127.0.0.1
#                               with the site's own configuration (default port 8000)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 0 ] && [ "$1" != serve ]; then
  echo "prismatollo: usage: scripts/web.sh [serve [PORT]]" >&2
  exit 2
fi
scripts/install-deps.sh

out=build-web
site="$out/site"
# The linker's JavaScript optimiser needs Debian's node modules.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

# The fonts and palette are taken from the VGA BIOS on this machine, by a
# native tool; the browser build compiles what it writes.
tool="$out/tools/extract_vga_tables"
if [ ! -x "$tool" ] || [ tools/extract_vga_tables.cpp -nt "$tool" ]; then
  mkdir -p "$out/tools"
  "${CXX:-g++}" -std=c++20 -O2 -Wall -Wextra -Wpedantic tools/extract_vga_tables.cpp -o "$tool"
fi

mkdir -p "$out"
program="$out/program"
if ! emcmake cmake -S . -B "$out/wasm" -DPRISMATOLLO_WEB=ON -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DPRISMATOLLO_EXTRACT_VGA_TABLES="$PWD/$tool" -DPRISMATOLLO_WEB_SITE_DIR="$PWD/$program" \
  >"$out/configure.log" 2>&1; then
  cat "$out/configure.log" >&2
  exit 1
fi
cmake --build "$out/wasm" -j"$(nproc)"

# The script and wasm named after their contents, the page and service
# worker naming them, the icons, and the compressed copies nginx sends.
python3 scripts/web_site.py "$program" "$site"
echo "The site is in $site/"

if [ "${1:-}" = serve ]; then
  exec python3 scripts/serve_site.py "$site" --port "${2:-8000}"
fi
