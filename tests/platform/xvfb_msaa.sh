#!/usr/bin/env bash
# Runs QuorinPlayerSmall in a real X window on a virtual X server and looks at what the window
# shows: white cubes on black (their fog white too), turned so their edges slant. With 4 samples
# a pixel (--msaa 4) the edges take shades between black and white; with none (--msaa 0) every
# pixel is one or the other. Exits 77 (skipped) when the X tools or ImageMagick are missing.
#
# Usage: xvfb_msaa.sh PATH/TO/QuorinPlayerSmall PATH/TO/build/examples/cubefield
set -euo pipefail
player=$(realpath "$1")
example=$2
for tool in import convert; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool (ImageMagick) is not installed" >&2
        exit 77
    fi
done
if [[ ! -d "$example/plugins" ]]; then
    echo "skipped: the cube field example is not staged" >&2
    exit 77
fi
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_common.sh"

cp -r "$example/plugins" "$demo/"
printf '%s\n' version2 1 -1 0 '' '' 'plugins\' '' 'Edges' 0 field 4 0 -1 'stage clear 0,0,0' \
    'stage reset' 'stage fog 1,1,1' 'stage rotate 20,0,0,1' 'cubes draw2 0' 0 5120 \
    1 cubes prismlawn stage stagehand >"$demo/demo.dmo"

number='([0-9]+)'
drawing() { title_is "Time: $number Real Time: $number\$" && ((BASH_REMATCH[2] > 1000)); }

# colours SAMPLES: the number of colours the window shows, played with --msaa SAMPLES.
colours() {
    (cd "$demo" && SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy QUORIN_MESSAGES=stderr \
        exec "$player" --windowed --size 320x240 --msaa "$1" >"$demo/out.txt" 2>"$demo/err.txt") &
    pid=$!
    wait_for_window
    wait_until "$bound" drawing || fail "--msaa $1: no frames drawn; title '$title'"
    import -window "$window" "$demo/shot.png"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
    convert "$demo/shot.png" -format '%k' info:
}

smooth=$(colours 4)
if grep -q "gives this window no multisampling" "$demo/err.txt"; then
    echo "skipped: this X server's OpenGL gives no multisampled windows" >&2
    exit 77
fi
hard=$(colours 0)
echo "colours shown: $smooth with --msaa 4, $hard with --msaa 0"
((smooth > 2)) || fail "--msaa 4 shows only $smooth colours: the edges are not smoothed"
((hard == 2)) || fail "--msaa 0 shows $hard colours, not black and white alone"
