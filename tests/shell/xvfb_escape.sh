#!/usr/bin/env bash
# Runs QuorinPlayerSmall in a real X window on a virtual X server: the title must read
# "Quorin V1.0 <title>   [<n> FPS] Time: <n> Real Time: <n>", and Escape must end the run with
# exit code 0. Exits 77 (skipped) when the X tools are not installed.
#
# Usage: xvfb_escape.sh PATH/TO/QuorinPlayerSmall
set -euo pipefail
player=$(realpath "$1")

for tool in xvfb-run xdotool xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed" >&2
        exit 77
    fi
done

if [[ "${QUORIN_IN_XVFB:-}" != 1 ]]; then
    # An 800 x 600 screen, so the player's display-mode switch finds its mode.
    # Another X server starting at the same moment can take the display number xvfb-run chose;
    # the player then cannot reach its server. That says nothing about the player: try once more.
    for attempt in 1 2; do
        code=0
        QUORIN_IN_XVFB=1 xvfb-run -a -s "-screen 0 800x600x24" bash "${BASH_SOURCE[0]}" "$player" ||
            code=$?
        [[ "$code" -ne 75 ]] && exit "$code"
        echo "the X server was not reachable (attempt $attempt)" >&2
    done
    exit 1
fi

demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
# A project with no plug-ins and one empty layer.
printf 'version2\n1\n0\n0\n\n\n\n\n\nXvfb Demo\n0\nmain\n-1\n0\n-1\n0\n100000\n-1\n' >"$demo/demo.dmo"

(cd "$demo" && SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy QUORIN_MESSAGES=stderr \
    exec "$player" >"$demo/out.txt" 2>"$demo/err.txt") &
pid=$!

fail() {
    echo "FAIL: $*" >&2
    echo "--- player stderr:" >&2
    cat "$demo/err.txt" >&2 || true
    kill "$pid" 2>/dev/null || true
    exit 1
}

window=""
for _ in $(seq 1 100); do
    window=$(xdotool search --name '^Quorin V1\.0 ' 2>/dev/null | head -n 1 || true)
    [[ -n "$window" ]] && break
    if ! kill -0 "$pid" 2>/dev/null; then
        grep -q "quorin: video start-up failed" "$demo/err.txt" && exit 75
        fail "the player ended before its window appeared"
    fi
    sleep 0.1
done
[[ -n "$window" ]] || fail "no window titled 'Quorin V1.0 ...'"

pattern='^Quorin V1\.0 Xvfb Demo   \[[0-9]+ FPS\] Time: [0-9]+ Real Time: [0-9]+$'
title=""
for _ in $(seq 1 100); do
    title=$(xprop -id "$window" WM_NAME 2>/dev/null | sed -n 's/^WM_NAME([A-Z_]*) = "\(.*\)"$/\1/p')
    [[ "$title" =~ $pattern ]] && break
    sleep 0.1
done
[[ "$title" =~ $pattern ]] || fail "title '$title' does not match"
echo "title: $title"

# With no window manager the first key can arrive before the window has the focus; pressing
# Escape again is harmless (the run ends after the first frame that sees it), so retry.
for _ in $(seq 1 10); do
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key --clearmodifiers Escape 2>/dev/null || true
    for _ in $(seq 1 20); do
        kill -0 "$pid" 2>/dev/null || break 2
        sleep 0.1
    done
done
if kill -0 "$pid" 2>/dev/null; then
    fail "Escape did not end the run"
fi
code=0
wait "$pid" || code=$?
[[ "$code" -eq 0 ]] || fail "exit code $code"
echo "Escape ended the run with exit code 0"
