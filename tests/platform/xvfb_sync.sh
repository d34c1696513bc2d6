#!/usr/bin/env bash
# Runs QuorinPlayerSmall --edit in a real X window on a virtual X server with a sync editor
# (sync_editor.py) on a local socket, and a layer whose lines read three tracks:
#     stage clear $c.r,$c.g,$c.b      (the stagehand plug-in: the clear colour)
#     rec draw $c.r,$c.g,$c.b         (the recording plug-in: the values each frame passes on)
# The player greets the editor and asks for c.r, c.g and c.b; the editor pauses it, and a key it
# sets reaches the layer's lines within two frames and turns the picture red; the editor's row
# moves the time in the window title; a seek by key in the player goes back to the editor as
# its row. Escape ends the run with exit code 0. Exits 77 (skipped) when the X tools are not
# installed.
#
# Every step waits for its condition with a generous bound, never for a fixed time
# (xvfb_common.sh).
#
# Usage: xvfb_sync.sh PATH/TO/QuorinPlayerSmall FOLDER/OF/THE/TEST/PLUGINS FOLDER/OF/STAGEHAND
set -euo pipefail
player=$(realpath "$1")
plugins=$(realpath "$2")
stagehand=$(realpath "$3")
editor_script=$(realpath "$(dirname "${BASH_SOURCE[0]}")/sync_editor.py")
# A soundtrack: the timeline's position follows the music while it plays.
music=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../../examples/plugin-template/demo/music.mp3")
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_common.sh"
command -v import >/dev/null || { echo "skipped: import (imagemagick) is not installed" >&2; exit 77; }

mkdir -p "$demo/plugins"
cp "$plugins/recorder.so" "$plugins/recorder.inf" "$stagehand/stagehand.so" \
    "$stagehand/stagehand.inf" "$demo/plugins/"
cp "$music" "$demo/music.mp3"
printf '%s\n' version2 1 0 0 'Tempo 150,8' '' '' 'plugins\' '' "Sync Demo" 0 main 1 0 -1 \
    'stage clear $c.r,$c.g,$c.b' 'rec draw $c.r,$c.g,$c.b' 0 1000000 \
    1 stage stagehand rec recorder >"$demo/demo.dmo"
log=$demo/recorder.log

coproc EDITOR { exec python3 "$editor_script" "$bound"; }
editor_pid=$EDITOR_PID
trap 'cleanup; kill "$editor_pid" 2>/dev/null || true' EXIT
# heard WORDS: reads the editor's lines until one is WORDS (within the bound).
heard() {
    local line
    while IFS= read -r -t "$bound" line <&"${EDITOR[0]}"; do
        echo "editor: $line"
        [[ "$line" == "$1" ]] && return 0
    done
    return 1
}
tell() { echo "$1" >&"${EDITOR[1]}"; heard sent || fail "the editor did not send '$1'"; }
IFS= read -r -t "$bound" first <&"${EDITOR[0]}" || fail "the test editor did not start"
port=${first#port }

(cd "$demo" && SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy QUORIN_MESSAGES=stderr \
    QUORIN_RECORDER_LOG="$log" exec "$player" --edit --rocket "127.0.0.1:$port" . \
    >"$demo/out.txt" 2>"$demo/err.txt") &
pid=$!
wait_for_window

# The greeting, the three tracks in the order the lines name them, the row.
for expected in connected "get c.r" "get c.g" "get c.b"; do
    heard "$expected" || fail "the editor never heard '$expected'"
done
IFS= read -r -t "$bound" line <&"${EDITOR[0]}" && [[ "$line" == row* ]] ||
    fail "no row after the tracks: '${line:-}'"
echo "greeted, asked for c.r, c.g, c.b; $line"

number='([0-9]+)'
paused="^Quorin V1\\.0 (.*)   \\[$number FPS\\] Time: $number ticks Real Time: $number ms \\[paused\\]\$"
tell "pause 1"
wait_until "$bound" title_is "$paused" || fail "the editor's pause did not pause: '$title'"
echo "paused by the editor: $title"

# The editor's row moves the demo's time: row 100 at 150 BPM, 8 rows a beat, is 5 s (where the
# layer runs: none does in the first 250 ms).
tell "row 100"
at() { title_is "$paused" && [[ "${BASH_REMATCH[4]}" == "$1" ]]; }
wait_until "$bound" at 5000 || fail "the editor's row 100 did not move the time to 5000: '$title'"
echo "row 100 from the editor: $title"

frames() { grep -c '^setTimeDLL(' "$log" 2>/dev/null || echo 0; }
# A key: c.r is 1 from row 0 on. The frame that first passes it on comes within two frames of
# the one running when the editor had sent it.
tell "key 0 0 1 0"
sent_at=$(frames)
keyed() { grep -q '^draw(1,0,0)$' "$log"; }
wait_until "$bound" keyed || fail "the key never reached the layer's lines"
keyed_at=$(sed -n '/^draw(1,0,0)$/q;/^setTimeDLL(/p' "$log" | wc -l)
((keyed_at <= sent_at + 2)) || fail "the key was sent in frame $sent_at, passed on in $keyed_at"
echo "the key was sent during frame $sent_at and passed on in frame $keyed_at"
red() {
    [[ "$(import -window "$window" -crop 1x1+790+590 -depth 8 txt:- 2>/dev/null | tail -n 1)" \
        == *"#FF0000"* ]]
}
wait_until "$bound" red || fail "the picture did not turn red"
echo "the picture is red"

# A seek in the player (+1 s) goes to the editor as its row.
focus_window
xdotool key --clearmodifiers Right
heard "row 120" || fail "the player's seek did not reach the editor"
echo "the player's seek reached the editor as row 120"

focus_window
xdotool key --clearmodifiers Escape
wait_until "$bound" ended || fail "Escape did not end the run"
code=0
wait "$pid" || code=$?
pid=""
[[ "$code" -eq 0 ]] || fail "exit code $code"
echo "Escape ended the run with exit code 0"
