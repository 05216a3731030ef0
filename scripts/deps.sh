#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the packaging checks
# need, if any is missing. Sourced by run.sh, test.sh and ci-release.sh.
set -euo pipefail

tallymere_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-svg-dev libgl-dev
    libcli11-dev libfast-float-dev
    libgtest-dev googletest
    poppler-utils
    clang libclang-rt-14-dev
    valgrind locales
    help2man dpkg-dev desktop-file-utils appstream
    fonts-dejavu-core
)

tallymere_missing_packages() {
    local missing=()
    for p in "${tallymere_packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$p")
    done
    echo "${missing[@]}"
}

tallymere_install_deps() {
    local missing
    missing=$(tallymere_missing_packages)
    [ -z "$missing" ] && return 0
    echo "Installing missing packages: $missing"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -q
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing
}

tallymere_install_deps
