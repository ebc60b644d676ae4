#!/usr/bin/env bash
# Sets up what is missing for building and playing (not for the tests),
# builds in the repository, and starts the game in the directory this was run
# from, so that relative file names (a picture, a printout) mean what they
# mean there. Arguments go to the game.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
repository=$PWD
scripts/install-deps.sh --play
if [ -f build/CMakeCache.txt ]; then
  # A build tree already set up (with its tests, perhaps) stays as it is.
  cmake -S . -B build >/dev/null
else
  # The tests and benchmarks need packages that playing does not.
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPRISMATOLLO_TESTS=OFF \
    -DPRISMATOLLO_BENCHMARKS=OFF >/dev/null
fi
# The program, and its manual page and icons, which README refers to.
cmake --build build -j"$(nproc)" --target prismatollo prismatollo_data
cd "$caller"
exec "$repository/build/prismatollo" "$@"
