#!/usr/bin/env bash
# Quillmere's one entry for people and CI.
#   bash build.sh run    install what is missing, build, compare the sample pair
#   bash build.sh test   install what is missing, build, run every test
set -euo pipefail
cd "$(dirname "$0")"

packages=(
    build-essential cmake pkg-config
    libgtest-dev libbenchmark-dev
    libsdl2-dev libsdl2-image-dev libx11-dev libxi-dev libxtst-dev
    libjpeg62-turbo-dev libpng-dev zlib1g-dev libsquish-dev
    libfreetype-dev libfontconfig-dev fonts-ipafont-gothic
    xvfb xauth libjpeg-turbo-progs locales
)

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The text tests need one locale with a decimal comma to show that it changes nothing.
ensure_comma_locale() {
    locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8' && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "no de_DE.UTF-8 locale: its test is skipped" >&2
}

build() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build build -j"$(nproc)"
}

case "${1:-}" in
    run)
        install_missing
        build -DQUILLMERE_TESTS=OFF
        cd samples && exec ../build/comparer/quillmere
        ;;
    test)
        install_missing
        ensure_comma_locale
        build -DQUILLMERE_TESTS=ON
        ctest --test-dir build --output-on-failure -j"$(nproc)"
        ;;
    *)
        echo "usage: bash build.sh run | test" >&2
        exit 2
        ;;
esac
