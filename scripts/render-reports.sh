#!/usr/bin/env bash
# Renders the reports of the two example studies (examples/lizards with its
# traits, examples/chameleons) as a reader sees them: fits both contest
# tables, exports their HTML reports, and opens each in headless Chromium
# (Debian's `chromium`, installed here on demand like poppler-utils for the
# PDF check; neither is a build or test dependency) at 1280 px wide:
#   NAME-first-screen.png  the first screen, 1280 x 800
#   NAME-full.png          the whole page at that width
#   NAME.pdf               Chromium's print-to-PDF (--print-to-pdf)
# It fails on any console message, exception or resource load of a report
# (scripts/render-report.py watches the page through the DevTools pipe),
# any reference outside the file, and a PDF without pages or without the
# report's title in its text.
#   scripts/render-reports.sh [--screenshots] [OUT_DIR]   (default: build/report-render)
# --screenshots copies the first screens to docs/screenshots/report-lizards.png
# and report-chameleons.png. BUILD_DIR names the build folder (default: build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cli=$build/cli/tallymere-cli
update_screenshots=no
if [ "${1:-}" = "--screenshots" ]; then
    update_screenshots=yes
    shift
fi
out=${1:-$build/report-render}

source "$root/scripts/report-tools.sh"
tallymere_install_missing chromium chromium
tallymere_install_missing pdfinfo poppler-utils
tallymere_build_cli "$build"

rm -rf "$out"
mkdir -p "$out"

# The fits read the tables from a copy in OUT_DIR, so that the report names
# nothing of this checkout; fixed seeds make the pictures the same each run.
cp "$root/examples/lizards/contests.csv" "$out/lizards-contests.csv"
cp "$root/examples/lizards/traits.csv" "$out/lizards-traits.csv"
cp "$root/examples/chameleons/contests.csv" "$out/chameleons-contests.csv"
(
    cd "$out"
    echo "Fitting the lizards (77, with traits) and the chameleons (35)..."
    "$cli" fit lizards-contests.csv --covariates lizards-traits.csv --out lizards-fit \
        --seed 77 2>lizards-fit.log
    "$cli" fit chameleons-contests.csv --out chameleons-fit --seed 35 2>chameleons-fit.log
    "$cli" export lizards-fit/CODAindex.txt --html lizards.html 2>lizards-export.log
    "$cli" export chameleons-fit/CODAindex.txt --html chameleons.html 2>chameleons-export.log
)

pdf_pages() {
    pdfinfo "$1" 2>/dev/null | awk '/^Pages:/ {print $2}'
}

status=0
for name in lizards chameleons; do
    page="$out/$name.html"
    fail() {
        echo "FAIL: $name.html $1"
        status=1
    }
    # A missing file:// image is not always logged: the report must not
    # reference anything at all.
    if grep -noE "<script|<link|<img|<iframe| src=|@import|url\(" "$page"; then
        fail "references something outside itself"
        continue
    fi
    if ! python3 "$root/scripts/render-report.py" chromium "$page" "$out/$name" 1280 800 \
        >"$out/$name.render.log" 2>&1; then
        cat "$out/$name.render.log"
        fail "logged to the console or loaded a resource in the browser"
        continue
    fi
    chromium --headless --disable-gpu --no-sandbox --no-pdf-header-footer \
        --print-to-pdf="$out/$name.pdf" "file://$page" >/dev/null 2>"$out/$name.pdf.log" || true
    pages=$(pdf_pages "$out/$name.pdf")
    if [ -z "$pages" ] || [ "$pages" -lt 1 ]; then
        fail "printed no PDF pages (see $out/$name.pdf.log)"
    elif ! pdftotext "$out/$name.pdf" "$out/$name.pdf.txt" || ! grep -q "Tallymere report" "$out/$name.pdf.txt"; then
        fail "printed a PDF without the report's title in its text"
    else
        echo "ok: $name.html $(head -1 "$out/$name.render.log" | sed 's/.*: //'), $pages PDF pages:" \
            "$out/$name-first-screen.png, $name-full.png, $name.pdf"
    fi
done

if [ $status -eq 0 ] && [ $update_screenshots = yes ]; then
    cp "$out/lizards-first-screen.png" "$root/docs/screenshots/report-lizards.png"
    cp "$out/chameleons-first-screen.png" "$root/docs/screenshots/report-chameleons.png"
    echo "Updated docs/screenshots/report-lizards.png and report-chameleons.png"
fi
exit $status
