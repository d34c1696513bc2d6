# Shared by the real-window tests, sourced at their start (after `set -euo pipefail`, with the
# script's own arguments): skips (77) when the X tools are missing; runs the script again inside
# xvfb-run on an 800 x 600 screen; makes the scratch folder `demo`, removed at exit with the
# player `pid` ended; and the bounded waits every step uses (QUORIN_XVFB_WAIT seconds, 120 by
# default), never a fixed time: a loaded machine or a sanitizer build is slow.

bound=${QUORIN_XVFB_WAIT:-120}

for tool in xvfb-run xdotool xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed" >&2
        exit 77
    fi
done

if [[ "${QUORIN_IN_XVFB:-}" != 1 ]]; then
    # An 800 x 600 screen, so the player's display-mode switch finds its mode. No reset when the
    # last client leaves: a second run would race the server's reset and find no display.
    # Another X server starting at the same moment can take the display number xvfb-run chose;
    # the player then cannot reach its server (the script exits 75). That says nothing about the
    # player: try once more.
    for attempt in 1 2; do
        code=0
        QUORIN_IN_XVFB=1 xvfb-run -a -s "-screen 0 800x600x24 -noreset" \
            bash "${BASH_SOURCE[1]}" "$@" || code=$?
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

# Waits for the window of the player just started (`pid`); exits 75 when the player could not
# reach the X server.
wait_for_window() {
    window=""
    wait_until "$bound" find_window || fail "no window titled 'Quorin V1.0 ...' after ${bound}s"
    if [[ -z "$window" ]]; then
        grep -q "quorin: video start-up failed" "$demo/err.txt" && exit 75
        fail "the player ended before its window appeared"
    fi
}

# title_is REGEX: the window title matches (its groups in BASH_REMATCH); sets title.
title=""
title_is() {
    title=$(xprop -id "$window" WM_NAME 2>/dev/null | sed -n 's/^WM_NAME([A-Z_]*) = "\(.*\)"$/\1/p')
    [[ "$title" =~ $1 ]]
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
