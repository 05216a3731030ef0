#!/usr/bin/env bash
# Builds the program with its tests and redraws the README's pictures of the
# windows into docs/screenshots/, headless (Qt's offscreen platform).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"
source "$root/scripts/trees.sh"
tallymere_configure_main
cmake --build "$root/build" --target tallymere-screenshots
QT_QPA_PLATFORM=offscreen "$root/build/tests/screenshots/tallymere-screenshots" \
    "$root/docs/screenshots"
