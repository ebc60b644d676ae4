#!/usr/bin/env bash
# Sets up what is missing, builds, and starts the game. Arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target prismatollo
exec build/prismatollo "$@"
