#!/usr/bin/env bash
# Quillmere's one entry for people and CI.
#   bash build.sh run    install what is missing, build, compare the sample pair
#   bash build.sh test   install what is missing, build, run every test: the suite, then
#                        the suite again under ASan+UBSan, the picture loader fuzzed,
#                        and the program under valgrind (each step below)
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
# Needed only by the test's checks: clang with its sanitizer and libFuzzer runtimes, valgrind,
# and xdotool to press a key in the program's window.
check_packages=(
    clang libclang-rt-14-dev valgrind xdotool
)

install_missing() {
    local missing=()
    for p in "$@"; do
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

# Every test once more, built with AddressSanitizer and UndefinedBehaviorSanitizer;
# any report fails it. LeakSanitizer is told only of what libraries outside the
# project keep for the life of the process (tests/sanitize/lsan.supp).
sanitize() {
    cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_SANITIZE=ON -DQUILLMERE_TESTS=ON >/dev/null
    cmake --build build-sanitize -j"$(nproc)"
    ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    LSAN_OPTIONS=suppressions="$PWD/tests/sanitize/lsan.supp":print_suppressions=0 \
        ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)"
}

# The picture loader under libFuzzer for about three minutes, split across the formats.
fuzz() {
    # The seeds come from the plain build (which `test` has made already).
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_TESTS=ON >/dev/null
    cmake --build build -j"$(nproc)" --target make_corpus
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_FUZZ=ON >/dev/null
    cmake --build build-fuzz -j"$(nproc)" --target fuzz_picture_loader
    rm -rf build-fuzz/corpus
    build/tests/fuzz/make_corpus build-fuzz/corpus
    bash tests/fuzz/run_fuzz.sh build-fuzz/tests/fuzz/fuzz_picture_loader build-fuzz/corpus \
        build-fuzz/fuzz-run "${QUILLMERE_FUZZ_SECONDS:-180}"
}

# One whole run of the program under valgrind's memcheck, in a window of its own Xvfb.
memcheck() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build -j"$(nproc)" --target quillmere
    bash tests/valgrind/run_program.sh build/comparer/quillmere samples
}

case "${1:-}" in
    run)
        install_missing "${packages[@]}"
        build -DQUILLMERE_TESTS=OFF
        cd samples && exec ../build/comparer/quillmere
        ;;
    test)
        install_missing "${packages[@]}" "${check_packages[@]}"
        ensure_comma_locale
        build -DQUILLMERE_TESTS=ON
        ctest --test-dir build --output-on-failure -j"$(nproc)"
        sanitize
        fuzz
        memcheck
        ;;
    sanitize | fuzz | memcheck)
        install_missing "${packages[@]}" "${check_packages[@]}"
        ensure_comma_locale
        "$1"
        ;;
    *)
        echo "usage: bash build.sh run | test (or one step of the test's checks: sanitize, fuzz, memcheck)" >&2
        exit 2
        ;;
esac
