#!/usr/bin/env bash
# Runs QuorinPlayerSmall in a real X window on a virtual X server, twice. The title must read
# "Quorin V1.0 <title>   [<n> FPS] Time: <n> Real Time: <n>"; a held Escape must end the first
# run, and a quick tap of Escape (key-down and key-up sent with no delay between them) the
# second, each with exit code 0. Given the cube field plug-in, the second run draws it: its
# frames are slow, so the tap nearly always arrives whole while a frame is drawn and the player
# takes both events before it next looks at the key. Exits 77 (skipped) when the X tools are not
# installed.
#
# A loaded machine or a sanitizer build starts slowly: every step waits for its condition with a
# generous bound (QUORIN_XVFB_WAIT seconds, 120 by default) and never for a fixed time.
#
# Usage: xvfb_escape.sh PATH/TO/QuorinPlayerSmall [PATH/TO/prismlawn.so]
set -euo pipefail
player=$(realpath "$1")
cubes=${2:-}
bound=${QUORIN_XVFB_WAIT:-120}

for tool in xvfb-run xdotool xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed" >&2
        exit 77
    fi
done

if [[ "${QUORIN_IN_XVFB:-}" != 1 ]]; then
    # An 800 x 600 screen, so the player's display-mode switch finds its mode. No reset when the
    # last client leaves: the second run would race the server's reset and find no display.
    # Another X server starting at the same moment can take the display number xvfb-run chose;
    # the player then cannot reach its server. That says nothing about the player: try once more.
    for attempt in 1 2; do
        code=0
        QUORIN_IN_XVFB=1 xvfb-run -a -s "-screen 0 800x600x24 -noreset" \
            bash "${BASH_SOURCE[0]}" "$@" || code=$?
        [[ "$code" -ne 75 ]] && exit "$code"
        echo "the X server was not reachable (attempt $attempt)" >&2
    done
    exit 1
fi

demo=$(mktemp -d)
pid=""
cleanup() {
    if [[ -n "$pid" ]]; then
        kill "$pid" 2>/dev/null || true
    fi
    rm -rf "$demo"
}
trap cleanup EXIT
# A project with no plug-ins and one empty layer.
printf '%s\n' version2 1 0 0 '' '' '' '' '' 'Xvfb Demo' 0 main -1 0 -1 0 100000 -1 >"$demo/demo.dmo"

# use_cube_field: the project becomes one layer drawing the cube field for good, through an
# instance "cubes", when the plug-in was given.
use_cube_field() {
    [[ -n "$cubes" && -f "$cubes" ]] || return 0
    mkdir -p "$demo/plugins"
    cp "$cubes" "${cubes%.so}.inf" "$demo/plugins/"
    printf '%s\n' version2 1 0 0 'SelectPlugin prismlawn' '' '' 'plugins\' '' 'Xvfb Demo' \
        0 field 0 0 -1 'cubes draw 16' 0 100000 0 cubes prismlawn >"$demo/demo.dmo"
}

fail() {
    echo "FAIL: $*" >&2
    echo "--- player stderr:" >&2
    cat "$demo/err.txt" >&2 || true
    exit 1
}

# wait_until SECONDS COMMAND...: runs COMMAND every tenth of a second until it succeeds; false
# when it has not succeeded after SECONDS.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

ended() { ! kill -0 "$pid" 2>/dev/null; }

# True once the player's window is there (sets window) or the player has ended.
window=""
find_window() {
    window=$(xdotool search --name '^Quorin V1\.0 ' 2>/dev/null | head -n 1 || true)
    [[ -n "$window" ]] || ended
}

# Starts the player and waits for its window; sets pid and window.
start_player() {
    (cd "$demo" && SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy QUORIN_MESSAGES=stderr \
        exec "$player" >"$demo/out.txt" 2>"$demo/err.txt") &
    pid=$!
    window=""
    wait_until "$bound" find_window || fail "no window titled 'Quorin V1.0 ...' after ${bound}s"
    if [[ -z "$window" ]]; then
        grep -q "quorin: video start-up failed" "$demo/err.txt" && exit 75
        fail "the player ended before its window appeared"
    fi
}

# Gives the window the keyboard focus (there is no window manager to do it), so the keys sent
# after it reach the player.
focused() {
    xdotool windowfocus "$window" 2>/dev/null || true
    [[ "$(xdotool getwindowfocus 2>/dev/null || true)" == "$window" ]]
}
focus_window() {
    wait_until "$bound" focused || fail "the window did not get the keyboard focus"
}

# expect_exit WHAT: the player ends after WHAT, with exit code 0.
expect_exit() {
    wait_until "$bound" ended || fail "$1 did not end the run within ${bound}s"
    local code=0
    wait "$pid" || code=$?
    pid=""
    [[ "$code" -eq 0 ]] || fail "exit code $code after $1"
    echo "$1 ended the run with exit code 0"
}

pattern='^Quorin V1\.0 Xvfb Demo   \[[0-9]+ FPS\] Time: ([0-9]+) Real Time: [0-9]+$'
title=""
title_matches() {
    title=$(xprop -id "$window" WM_NAME 2>/dev/null | sed -n 's/^WM_NAME([A-Z_]*) = "\(.*\)"$/\1/p')
    [[ "$title" =~ $pattern ]]
}
# Layers run from position 20 on: past it, every frame draws the demo's layer.
layers_running() { title_matches && ((BASH_REMATCH[1] > 20)); }

start_player
wait_until "$bound" title_matches || fail "title '$title' does not match"
echo "title: $title"
focus_window
xdotool keydown --delay 0 Escape
expect_exit "a held Escape"
xdotool keyup --delay 0 Escape

# One tap, sent once: a lost press would leave the player running until the bound.
use_cube_field
start_player
wait_until "$bound" layers_running || fail "the title never showed a position past 20: '$title'"
focus_window
xdotool keydown --delay 0 Escape keyup --delay 0 Escape
expect_exit "a quick tap of Escape"
