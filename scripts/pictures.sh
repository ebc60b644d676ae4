#!/usr/bin/env bash
# Makes the pictures that README, the metainfo and the package show, with the
# game's own headless host, into docs/pictures/: the menu, a challenge, its
# verdict, the help page and the donation appeal. Run it after a change that
# shows, and commit the pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target prismatollo >/dev/null
mkdir -p docs/pictures
cd docs/pictures
# After the intro, a challenge, a few steps of the player and the verdict;
# back to the menu, the help page; then the credits and, once they are over,
# the appeal. Each picture is taken a moment after the key it shows.
script="+11000 1 +100 shot:challenge.png 2 2 2 e e ENTER +100 shot:verdict.png x +100 shot:menu.png
2 +100 shot:help.png x 3 +12000 shot:appeal.png"
../../build/prismatollo --host headless --clock 20:26:12.00 --keys "$script" --printer /dev/null
ls -1 "$PWD"/*.png
