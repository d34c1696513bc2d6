#!/usr/bin/env bash
# Plays an example demo in a window: installs what is missing, builds the player and the
# example into build/, then runs build/QuorinPlayerSmall inside build/examples/NAME.
#   ./play.sh [NAME]     NAME is a folder under examples/ (default: showcase)
# Escape ends the demo early.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

name=${1:-showcase}
say() { echo "play.sh: $*" >&2; }

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    say "no display available (neither DISPLAY nor WAYLAND_DISPLAY is set); run it on a desktop"
    exit 1
fi
if [[ ! -f "examples/$name/demo.dmo" ]]; then
    say "no example named '$name'; there are: $(cd examples && ls -d */ | tr -d / | tr '\n' ' ')"
    exit 1
fi

bash scripts/install-deps
cmake -S . -B build -G Ninja >/dev/null
# Only what playing needs: the player and the staged example with its plug-ins.
targets=("example_$name")
if ninja -C build -t targets all | grep -q '^QuorinPlayerSmall:'; then
    targets+=(QuorinPlayerSmall)
fi
cmake --build build -j "$(nproc)" --target "${targets[@]}"

if [[ ! -x build/QuorinPlayerSmall ]]; then
    say "the player build/QuorinPlayerSmall is not part of this build yet"
    exit 1
fi
cd "build/examples/$name"
exec ../../QuorinPlayerSmall
