#!/usr/bin/env bash
# Plays an example demo in a window: installs what is missing, builds the player and the
# example into build/, then runs build/QuorinPlayerSmall inside build/examples/NAME.
#   ./play.sh [NAME]     NAME is a folder under examples/ (default: showpiece)
# Escape ends the demo early. With no display it captures the whole demo instead, to
# build/capture/NAME/ (PNG frames, demo.mp4 when ffmpeg is installed, and contact_sheet.png
# with a dozen frames from its start to its end).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

name=${1:-showpiece}
say() { echo "play.sh: $*" >&2; }

headless=0
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    headless=1
fi
if [[ ! -f "examples/$name/demo.dmo" && ! -f "examples/$name/demo.toml" ]]; then
    examples=()
    for folder in examples/*/; do
        folder=${folder%/}
        if [[ -f "$folder/demo.dmo" || -f "$folder/demo.toml" ]]; then
            examples+=("${folder#examples/}")
        fi
    done
    say "no example named '$name'; there are: ${examples[*]}"
    exit 1
fi

bash scripts/install-deps
cmake -S . -B build -G Ninja >/dev/null
# Only what playing needs, by name: the player and the staged example with its plug-ins.
cmake --build build -j "$(nproc)" --target QuorinPlayerSmall "example_$name"
if ((headless)); then
    # No screen to play on: capture the demo to its Exit and show where it went. Ten frames a
    # second keep the capture to a few minutes on two cores and still make a watchable video.
    fps=10
    out=build/capture/$name
    rm -rf "$out"
    say "no display available: capturing '$name' to $out"
    # SDL's offscreen driver from the start: probing for a display first makes the window
    # systems' client libraries complain (Wayland's about XDG_RUNTIME_DIR).
    SDL_VIDEODRIVER=offscreen build/QuorinPlayerSmall --capture "$out" --fps "$fps" \
        "build/examples/$name" </dev/null
    # A contact sheet of 12 frames spread evenly from the first to the last, in rows of four.
    mapfile -t frames < <(ls "$out"/frame_*.png)
    count=${#frames[@]}
    picks=() times=()
    for ((k = 0; k < 12 && k < count; k++)); do
        i=$((count > 1 ? k * (count - 1) / (count < 12 ? count - 1 : 11) : 0))
        picks+=("${frames[i]}")
        times+=("$(awk -v i="$i" -v fps="$fps" 'BEGIN { printf "%g", i / fps }')")
    done
    rows=()
    for ((i = 0; i < ${#picks[@]}; i += 4)); do
        rows+=("(" "${picks[@]:i:4}" -resize 200x150 +append ")")
    done
    convert "${rows[@]}" -background black -append "$out/contact_sheet.png"
    say "frames: $out/frame_*.png"
    if [[ -f "$out/demo.mp4" ]]; then say "video: $out/demo.mp4"; fi
    say "contact sheet: $out/contact_sheet.png (at ${times[*]} s)"
    exit 0
fi
cd "build/examples/$name"
exec ../../QuorinPlayerSmall
