#!/usr/bin/env bash
# Opens HTML reports that tallymere-cli exports in a real browser (headless
# Chromium, Debian's `chromium`, installed here on demand and never a build
# dependency) and fails on any console message or resource that fails to
# load. Two reports: the example ants (a load of CODA output) and a fit of a
# small contest table whose names need escaping. Each is also saved as a PNG
# screenshot to look at.
#   scripts/check-report-in-browser.sh [OUT_DIR]   (default: build/report-check)
# BUILD_DIR names the build folder (default: build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
out=${1:-$build/report-check}
cli=$build/cli/tallymere-cli

source "$root/scripts/report-tools.sh"
tallymere_install_missing chromium chromium
tallymere_build_cli "$build"

rm -rf "$out"
mkdir -p "$out"

# A contest table with names a report must escape.
cat >"$out/contests.csv" <<'TABLE'
winner,loser,count
Ash & Oak,<Birch>,4
<Birch>,"Cedar ""the tall""",3
"Cedar ""the tall""",Dogwood-the-elder,2
Ash & Oak,Dogwood-the-elder,3
Dogwood-the-elder,<Birch>,1
Elm 'E',Ash & Oak,1
<Birch>,Elm 'E',2
"Cedar ""the tall""",Elm 'E',2
TABLE
"$cli" fit "$out/contests.csv" --out "$out/fit" --seed 2024 --samples 2000 --warmup 500 \
    2>"$out/fit.log"
"$cli" export "$out/fit/CODAindex.txt" --html "$out/fit-report.html" --randomizations 2000
"$cli" export "$root/examples/ants-8.txt" --labels "a1,a2,a3,a4,a5,a6,a7,a8" \
    --html "$out/ants-report.html"

# Chromium logs every console message (errors, blocked or failed loads) as
# "CONSOLE" lines on stderr with --enable-logging=stderr; network failures
# show as net::ERR_.
status=0
for name in ants-report fit-report; do
    page="file://$out/$name.html"
    log="$out/$name.browser.log"
    chromium --headless --disable-gpu --no-sandbox --enable-logging=stderr --v=0 \
        --dump-dom "$page" >"$out/$name.dom.html" 2>"$log" || true
    chromium --headless --disable-gpu --no-sandbox --hide-scrollbars --window-size=1100,3000 \
        --screenshot="$out/$name.png" "$page" >/dev/null 2>>"$log" || true
    # A missing file:// image is not always logged: the report must not
    # reference anything at all.
    if grep -noE "<script|<link|<img|<iframe| src=|@import|url\(" "$out/$name.html"; then
        echo "FAIL: $name.html references something outside itself"
        status=1
    elif grep -E "CONSOLE|Uncaught|Failed to load|net::ERR_|Refused to" "$log"; then
        echo "FAIL: $name.html logged errors in the browser (see $log)"
        status=1
    elif ! grep -q "<h1>Tallymere report" "$out/$name.dom.html"; then
        echo "FAIL: $name.html did not render (see $log)"
        status=1
    elif [ ! -s "$out/$name.png" ]; then
        echo "FAIL: no screenshot of $name.html"
        status=1
    else
        echo "ok: $name.html opens without errors; screenshot $out/$name.png"
    fi
done
exit $status
