#!/usr/bin/env python3
"""Writes the showpiece example's sync tracks, examples/showpiece/sync.rocket, in GNU Rocket's
XML form, keyed to its soundtrack (tools/make-showpiece-music): 120 beats a minute, 8 rows a
beat, so a bar of 4/4 is 32 rows (2 s) and the 40 bars are rows 0 to 1280.

    python3 tools/make-showpiece-sync/make_showpiece_sync.py examples/showpiece/sync.rocket

Open the file in a Rocket editor to change it by hand afterwards; this script is how it began.
"""
import sys

ROWS_PER_BEAT = 8
BEAT = ROWS_PER_BEAT
BAR = 4 * BEAT
BARS = 40
STEP, LINEAR, SMOOTH, RAMP = 0, 1, 2, 3

tracks = {}


def key(track, row, value, interpolation=LINEAR):
    tracks.setdefault(track, {})[int(row)] = (float(value), interpolation)


def kick_bars():
    return [b for b in range(BARS) if 8 <= b < 16 or 20 <= b < 40]


# flash: a white lift on every kick, falling away in three rows; a softer one on the bars of
# the quiet sections.
for bar in range(BARS):
    if bar in kick_bars():
        for beat in range(4):
            row = bar * BAR + beat * BEAT
            strength = 1.0 if beat == 0 else 0.6
            if bar >= 36:
                strength *= (40 - bar) / 4
            key("flash", row, strength, LINEAR)
            key("flash", row + 3, 0.0, STEP)
    else:
        key("flash", bar * BAR, 0.5, LINEAR)
        key("flash", bar * BAR + 6, 0.0, STEP)

# lift: the flash, gentler, for the ambient light of the lit scenes.
for row, (value, interpolation) in sorted(tracks["flash"].items()):
    key("lift", row, 0.12 + 0.3 * value, interpolation)

# glitch: at the cuts between sections and on the claps of the climax.
for bar in (4, 8, 16, 20, 28, 32, 36):
    key("glitch", bar * BAR - 2, 0.0, LINEAR)
    key("glitch", bar * BAR, 1.0, LINEAR)
    key("glitch", bar * BAR + 6, 0.0, STEP)
for bar in range(32, 36):
    for beat in (1, 3):
        row = bar * BAR + beat * BEAT
        key("glitch", row, 0.7, LINEAR)
        key("glitch", row + 4, 0.0, STEP)

# text_in: the title in the intro, the credits in the outro.
key("text_in", 0, 0.0, SMOOTH)
key("text_in", 1 * BAR, 1.0, STEP)
key("text_in", 3 * BAR + 16, 1.0, SMOOTH)
key("text_in", 4 * BAR, 0.0, STEP)
key("text_in", 36 * BAR + 8, 0.0, SMOOTH)
key("text_in", 37 * BAR + 8, 1.0, STEP)
key("text_in", 39 * BAR + 16, 1.0, SMOOTH)
key("text_in", 40 * BAR, 0.0, STEP)

# hue: each section its own colour, turning slowly within it.
for bar, value in ((0, 0.70), (4, 0.55), (8, 0.05), (16, 0.45), (20, 0.85), (28, 0.10),
                   (32, 0.60), (36, 0.75)):
    key("hue", bar * BAR, value, LINEAR)
    key("hue", bar * BAR + 4 * BAR - 1, value + 0.12, STEP)

# speed: the tunnel drifts in the intro and rushes in the outro's last bars.
key("speed", 0, 0.0, SMOOTH)
key("speed", 4 * BAR, 0.4, STEP)
key("speed", 36 * BAR, 0.6, SMOOTH)
key("speed", 40 * BAR, 0.1, STEP)

# twist: the sponge folds over in the climax.
key("twist", 28 * BAR, 0.0, SMOOTH)
key("twist", 32 * BAR, 0.0, SMOOTH)
key("twist", 36 * BAR, 0.45, STEP)

# The cube field's camera: a slow orbit-like glide in bars 4-7, then a new view every two bars
# (a cut on the downbeat) gliding for the two bars after it.
views = [
    ((6.75, 6.75, 24), (6.75, 9, 15)),
    ((16, 3, 16), (12, 6, 12)),
    ((6.75, 7.5, 16), (6.75, 7.5, 9.5)),
    ((-2, 14, 0), (2, 12, 4)),
    ((14, 12, -2), (10, 3, -1)),
    ((1, 1, 12), (3, 2, 4)),
]
for n, (start, end) in enumerate(views):
    first = 4 * BAR if n == 0 else (8 + 2 * (n - 1)) * BAR
    last = 8 * BAR if n == 0 else first + 2 * BAR
    for axis, name in enumerate(("cam.x", "cam.y", "cam.z")):
        key(name, first, start[axis], SMOOTH)
        key(name, last - 1, end[axis], STEP)

# The cube field's light: a colour a section of two bars.
light_colours = [(0.3, 0.6, 1.0), (1.0, 0.45, 0.2), (0.9, 0.2, 0.8), (0.2, 1.0, 0.6),
                 (1.0, 0.85, 0.3), (0.4, 0.5, 1.0)]
for n, colour in enumerate(light_colours):
    bar = 4 if n == 0 else 8 + 2 * (n - 1)
    for axis, name in enumerate(("light.r", "light.g", "light.b")):
        key(name, bar * BAR, colour[axis], STEP)

# trail: how much of the last frame stays in the picture (the feedback's echo).
key("trail", 0, 0.35, STEP)
key("trail", 8 * BAR, 0.55, STEP)
key("trail", 16 * BAR, 0.2, STEP)
key("trail", 20 * BAR, 0.35, STEP)
key("trail", 32 * BAR, 0.6, STEP)
key("trail", 36 * BAR, 0.4, STEP)

# bounce: the models jump on the kicks.
for bar in range(20, 28):
    for beat in range(4):
        row = bar * BAR + beat * BEAT
        key("bounce", row, 1.18, SMOOTH)
        key("bounce", row + 4, 1.0, STEP)

# aberration: the colours part on the claps of the models' section, by up to 8 pixels.
for bar in range(20, 28):
    for beat in (1, 3):
        row = bar * BAR + beat * BEAT
        key("aberration", row, 8.0, LINEAR)
        key("aberration", row + 4, 0.0, STEP)


def write(path):
    lines = ['<?xml version="1.0" encoding="utf-8"?>', f'<sync rows="{BARS * BAR + BAR}">',
             '\t<tracks>']
    for name in sorted(tracks):
        lines.append(f'\t\t<track name="{name}">')
        for row in sorted(tracks[name]):
            value, interpolation = tracks[name][row]
            lines.append(f'\t\t\t<key row="{row}" value="{value:g}" '
                         f'interpolation="{interpolation}"/>')
        lines.append('\t\t</track>')
    lines += ['\t</tracks>', '</sync>', '']
    with open(path, 'w', encoding='utf-8') as out:
        out.write('\n'.join(lines))


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit('usage: make_showpiece_sync.py OUTPUT.rocket')
    write(sys.argv[1])
