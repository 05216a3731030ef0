#!/usr/bin/env bash
# What the scripts that open reports in a browser share. Sourced; $root must
# be set.

# Installs Debian's PACKAGE when COMMAND is missing (as root, or through
# sudo): a script's own tool, never a build or test dependency.
tallymere_install_missing() { # COMMAND PACKAGE
    if ! command -v "$1" >/dev/null 2>&1; then
        echo "Installing $2 (Debian) for the reports..."
        local sudo=()
        [ "$(id -u)" -eq 0 ] || sudo=(sudo)
        "${sudo[@]}" apt-get update -qq
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
            --no-install-recommends "$2"
    fi
}

# Builds tallymere-cli in BUILD when it is not there yet: the main tree as
# the README's commands configure it, or any other folder as a plain
# Release build.
tallymere_build_cli() { # BUILD
    local build=$1
    [ -x "$build/cli/tallymere-cli" ] && return 0
    source "$root/scripts/deps.sh"
    source "$root/scripts/trees.sh"
    if [ "$build" = "$root/build" ]; then
        tallymere_configure_main
    else
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    fi
    cmake --build "$build" --target tallymere-cli
}
