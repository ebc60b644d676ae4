#!/usr/bin/env bash
# Sets up what is missing, builds in the repository, and starts the game in
# the directory this was run from, so that relative file names (a picture, a
# printout) mean what they mean there. Arguments go to the game.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
repository=$PWD
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target prismatollo
cd "$caller"
exec "$repository/build/prismatollo" "$@"
