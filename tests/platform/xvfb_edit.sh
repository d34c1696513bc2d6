#!/usr/bin/env bash
# Runs QuorinPlayerSmall --edit in a real X window on a virtual X server, with the recording
# plug-in, whose log shows the time every frame told the plug-ins. Keys sent with xdotool:
#   Space pauses: the title gets " [paused]", and the time the title and the plug-ins show stops;
#   Right and Up seek by +1 s and +10 s; Space resumes.
# Saves while it runs:
#   an edited title line shows in the window title (the time it took is printed);
#   a malformed demo.dmo leaves the player running, with the error on standard error, and a
#   fixed one plays again;
#   the plug-in's library overwritten by a rebuilt one (recorder_v2) is the one that runs next.
# Escape then ends the run with exit code 0. Exits 77 (skipped) when the X tools are not
# installed.
#
# Every step waits for its condition with a generous bound, never for a fixed time
# (xvfb_common.sh).
#
# Usage: xvfb_edit.sh PATH/TO/QuorinPlayerSmall FOLDER/OF/THE/TEST/PLUGINS
set -euo pipefail
player=$(realpath "$1")
plugins=$(realpath "$2")
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_common.sh"

mkdir -p "$demo/plugins"
cp "$plugins/recorder.so" "$plugins/recorder.inf" "$demo/plugins/"
# project TITLE: one layer telling the instance "rec" to draw for good.
project() {
    printf '%s\n' version2 1 0 0 '' '' '' 'plugins\' '' "$1" 0 main 0 0 -1 'rec draw x' 0 100000 \
        0 rec recorder
}
project "Edit Demo" >"$demo/demo.dmo"
log=$demo/recorder.log

number='([0-9]+)'
# Edit mode's title names the units of its values.
playing="^Quorin V1\\.0 (.*)   \\[$number FPS\\] Time: $number ticks Real Time: $number ms\$"
paused="^Quorin V1\\.0 (.*)   \\[$number FPS\\] Time: $number ticks Real Time: $number ms \\[paused\\]\$"
real_time() { title_is "$1" && echo "${BASH_REMATCH[4]}"; }

# The times the plug-in was told, one per frame.
times() { sed -n 's/^setTimeDLL(\([0-9]*\))$/\1/p' "$log" 2>/dev/null; }
frames() { times | wc -l; }
frames_beyond() { (($(frames) >= $1)); }

# key NAME CONDITION...: gives the window the keyboard focus (there is no window manager to do
# it), presses NAME once, and waits until CONDITION holds. Once only: Space toggles.
key() {
    local name=$1
    shift
    focus_window
    xdotool key --clearmodifiers "$name"
    wait_until "$bound" "$@" || fail "after $name: $*; title '$title'"
}

(cd "$demo" && SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy QUORIN_MESSAGES=stderr \
    QUORIN_RECORDER_LOG="$log" exec "$player" --edit . >"$demo/out.txt" 2>"$demo/err.txt") &
pid=$!
wait_for_window
past_start() { title_is "$playing" && ((BASH_REMATCH[4] > 300)); }
wait_until "$bound" past_start || fail "title '$title' does not show a running demo"
echo "title: $title"

# Pause: the title says so, and the plug-ins are told one time, frame after frame.
key space title_is "$paused"
stopped=${BASH_REMATCH[4]}
seen=$(frames)
wait_until "$bound" frames_beyond $((seen + 20)) || fail "no frames while paused"
told=$(times | tail -n +$((seen + 1)) | sort -u)
[[ "$told" == "$stopped" ]] || fail "paused at $stopped, the plug-ins were told: $told"
title_is "$paused" && [[ "${BASH_REMATCH[4]}" == "$stopped" ]] ||
    fail "paused at $stopped, the title now reads '$title'"
echo "paused at $stopped ms: the title and $(($(frames) - seen)) frames kept that time"

# Seeks while paused land exactly.
at() { [[ "$(real_time "$paused")" == "$1" ]]; }
key Right at $((stopped + 1000))
key Up at $((stopped + 11000))
told_last() { [[ "$(times | tail -n 1)" == "$1" ]]; }
wait_until "$bound" told_last $((stopped + 11000)) || fail "the plug-ins were not told the seek"
title_is "$paused"
echo "seek +1 s, +10 s: $title"

resumed() { title_is "$playing" && ((BASH_REMATCH[4] > stopped + 11000)); }
key space resumed
echo "resumed: $title"

# Reload on save: a new title line.
project "Edited Title" >"$demo/demo.new" && mv "$demo/demo.new" "$demo/demo.dmo"
saved=$(date +%s%N)
titled() { title_is "^Quorin V1\\.0 $1   "; }
wait_until "$bound" titled "Edited Title" || fail "the edited title did not appear: '$title'"
echo "the edited title appeared $((($(date +%s%N) - saved) / 1000000)) ms after the save"

# A malformed save: reported, and the demo plays on.
printf '%s\n' version2 1x >"$demo/demo.dmo"
reported() {
    grep -q '^quorin: demo.dmo:2: expected a whole number .*, found "1x"; I/O error 106 (a malformed number)$' \
        "$demo/err.txt"
}
wait_until "$bound" reported || fail "the malformed demo.dmo was not reported"
ended && fail "the player ended after a malformed demo.dmo"
seen=$(frames)
wait_until "$bound" frames_beyond $((seen + 5)) || fail "no frames after the malformed save"
titled "Edited Title" || fail "the title changed after the malformed save: '$title'"
echo "malformed save reported; still playing"
project "Fixed Title" >"$demo/demo.dmo"
wait_until "$bound" titled "Fixed Title" || fail "the fixed demo.dmo did not load: '$title'"
echo "fixed save loaded: $title"

# A rebuilt plug-in, copied over the old library in place.
cp "$plugins/recorder_v2.so" "$demo/plugins/recorder.so"
rebuilt() { grep -q "^v2 setTimeDLL(" "$log"; }
wait_until "$bound" rebuilt || fail "the rebuilt plug-in never ran"
echo "the rebuilt plug-in runs"

key Escape ended
code=0
wait "$pid" || code=$?
pid=""
[[ "$code" -eq 0 ]] || fail "exit code $code"
echo "Escape ended the run with exit code 0"
echo "--- player stderr:"
cat "$demo/err.txt"
