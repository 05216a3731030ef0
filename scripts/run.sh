#!/usr/bin/env bash
# Builds the desktop program (installing what is missing) and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"
source "$root/scripts/trees.sh"
tallymere_configure_main
cmake --build "$root/build" --target tallymere
exec "$root/build/app/tallymere" "$@"
