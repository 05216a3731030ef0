#!/usr/bin/env bash
# Installs the Release build in build/ (which the test command has built and
# tested; built here if it is missing) into a staging folder and checks what
# a user's system would receive: both programs and their --version, the
# desktop entry (desktop-file-validate), the AppStream metainfo
# (appstreamcli validate --no-net), the hicolor icons and the man page. Then
# makes the .deb with cpack and checks its dependencies and files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"
source "$root/scripts/trees.sh"
build="$root/build"
stage="$build/stage"
app_id=org.tallymere.Tallymere

tallymere_configure_main
cmake --build "$build"
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt"

rm -rf "$stage"
cmake --install "$build" --prefix "$stage"

failed=0
expect_file() {
    if [ ! -s "$stage/$1" ]; then
        echo "missing from the install: $1" >&2
        failed=1
    fi
}
expect_file bin/tallymere
expect_file bin/tallymere-cli
expect_file "share/applications/$app_id.desktop"
expect_file "share/metainfo/$app_id.metainfo.xml"
expect_file "share/icons/hicolor/scalable/apps/$app_id.svg"
for size in 16 24 32 48 64 128 256; do
    expect_file "share/icons/hicolor/${size}x${size}/apps/$app_id.png"
done
expect_file share/man/man1/tallymere-cli.1.gz
[ "$failed" -eq 0 ] || exit 1

desktop-file-validate "$stage/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$stage/share/metainfo/$app_id.metainfo.xml"

version=$(sed -n 's/^#define TALLYMERE_VERSION "\(.*\)"$/\1/p' "$build/generated/Version.h")
[ "$("$stage/bin/tallymere-cli" --version)" = "tallymere-cli $version" ]
[ "$("$stage/bin/tallymere" --version)" = "tallymere $version" ]
grep -q "release version=\"$version\"" "$stage/share/metainfo/$app_id.metainfo.xml"
zcat "$stage/share/man/man1/tallymere-cli.1.gz" | grep -q '^\.SH "EXIT STATUS"'

# The .deb: its dependencies come from dpkg-shlibdeps, so Qt must be there.
(cd "$build" && cpack)
deb=$(ls "$build"/tallymere_"$version"_*.deb)
dpkg-deb --field "$deb" Depends | tee "$build/deb-depends.txt"
grep -q libqt6widgets6 "$build/deb-depends.txt"
grep -q qt6-qpa-plugins "$build/deb-depends.txt"
dpkg-deb --contents "$deb" >"$build/deb-contents.txt"
grep -q "usr/bin/tallymere-cli$" "$build/deb-contents.txt"
grep -q "usr/share/applications/$app_id.desktop$" "$build/deb-contents.txt"
echo "Release build, install and package checked: $deb"
