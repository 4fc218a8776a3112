#!/usr/bin/env bash
# One whole run of the program under valgrind's memcheck, in its own Xvfb:
#   run_program.sh QUILLMERE SAMPLES_DIR
# It compares the sample pair in a fresh directory; once its window is up, a key is
# pressed every few seconds until it ends (presses before the result screen are
# harmless: the program waits there for input that begins after it is shown).
# Fails unless the program ends with status 0 and memcheck reports no error: no
# invalid access, no use of an uninitialised value, no definite leak.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "$1")
samples=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$samples/1.jpg" "$samples/2.jpg" "$work/"
log=${QUILLMERE_VALGRIND_LOG:-$work/valgrind.log}

run_under_display() {
    cd "$work"
    valgrind --tool=memcheck --error-exitcode=1 --errors-for-leak-kinds=definite --leak-check=full \
        --show-leak-kinds=definite --track-origins=yes --num-callers=30 \
        --suppressions="$here/x_sdl.supp" --log-file="$log" "$program" &
    local pid=$!
    # valgrind makes everything some 20 to 50 times slower: allow ten minutes.
    local window="" waited=0
    while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 600 ]; do
        if [ -z "$window" ]; then
            window=$(xdotool search --name '^Quillmere v1\.2$' 2>/dev/null | head -n 1)
        fi
        if [ -n "$window" ]; then
            # A real key press through XTEST, with the pointer over the window.
            xdotool mousemove --window "$window" 20 20 2>/dev/null
            xdotool key space 2>/dev/null
        fi
        sleep 2
        waited=$((waited + 2))
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "memcheck: the program did not end within ${waited} s" >&2
        kill "$pid"
        wait "$pid"
        return 124
    fi
    wait "$pid"
}

export -f run_under_display
export work log program here
bash "$here/../with-xvfb.sh" bash -c run_under_display
status=$?
if [ "$status" -ne 0 ] || ! grep -q 'ERROR SUMMARY: 0 errors' "$log"; then
    echo "memcheck: the program ended with status $status; valgrind's log:" >&2
    cat "$log" >&2
    exit 1
fi
grep -E 'definitely lost|indirectly lost|possibly lost|ERROR SUMMARY' "$log"
echo "memcheck: a whole run, exit status 0, no error"
