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
# generous bound and never for a fixed time (xvfb_common.sh).
#
# Usage: xvfb_escape.sh PATH/TO/QuorinPlayerSmall [PATH/TO/prismlawn.so]
set -euo pipefail
player=$(realpath "$1")
cubes=${2:-}
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_common.sh"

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

# Starts the player and waits for its window; sets pid and window.
start_player() {
    (cd "$demo" && SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy QUORIN_MESSAGES=stderr \
        exec "$player" >"$demo/out.txt" 2>"$demo/err.txt") &
    pid=$!
    wait_for_window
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
title_matches() { title_is "$pattern"; }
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
