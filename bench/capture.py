#!/usr/bin/env python3
"""Times whole captures of a demo by the player, side by side in one run: the render-only floor
(every frame rendered and read back, nothing written), the PNG frames, the frames with the
video, and the same with two processes. The variants run in turn, round after round (A B C D
A B C D ...), so that a machine whose speed drifts slows them alike. Every run is timed from the
outside: wall-clock time, and the processor time of the player with every process it waited for
(encoder threads, ffmpeg, the processes of --jobs).

Writes one JSON file: {"frames": N, "variants": {name: {"args": [...], "wall": [s...],
"cpu": [s...]}}}; bench/report.py turns it into a section of docs/BENCHMARKS.md with
report_section below."""

import argparse
import json
import os
import pathlib
import shutil
import tempfile
import time

VARIANTS = [
    # name, extra arguments
    ("render only", ["--jobs", "1", "--no-png", "--no-video"]),
    ("frames", ["--jobs", "1", "--no-video"]),
    ("frames and video", ["--jobs", "1"]),
    ("frames and video, 2 processes", ["--jobs", "2"]),
]


def run_once(player, demo, fps, seconds, extra, scratch):
    """(wall seconds, processor seconds) of one capture into a fresh folder."""
    out = scratch / "out"
    shutil.rmtree(out, ignore_errors=True)
    argv = [player, "--capture", str(out), "--fps", str(fps), "--duration", str(seconds)]
    argv += extra + [demo]
    with open(scratch / "log", "ab") as log:
        start = time.monotonic()
        pid = os.posix_spawn(player, argv, os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, log.fileno(), 2),
                                           (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0)])
        _, status, usage = os.wait4(pid, 0)
        wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"capture failed ({os.waitstatus_to_exitcode(status)}): {argv}; "
                         f"see {scratch / 'log'}")
    return wall, usage.ru_utime + usage.ru_stime


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def report_section(path, summary, yes_no):
    """The section of docs/BENCHMARKS.md from the results at `path` (written by main below);
    adds its goals to `summary` as (text, goals met, goals judged). `yes_no` words a verdict."""
    out = ["## Capture: frames and video against rendering alone\n"]
    if not path.exists():
        return out + ["(not run)\n"]
    data = json.loads(path.read_text())
    variants = data["variants"]
    floor = "render only"
    out.append(
        f"The showcase captured whole by the player, {data['frames']} frames ({data['seconds']:g} s "
        f"at {data['fps']} frames a second, 800 × 600), start-up included, timed from outside: "
        "wall-clock time, and processor time (user + system) of the player and every process it "
        "waited for. *render only*: every frame rendered and read back, nothing written "
        "(`--no-png --no-video`), the floor; *frames*: the PNG frames (`--no-video`); *frames "
        "and video*: the PNG frames and `demo.mp4` with the music, the whole command; the last "
        "with `--jobs 2`. All with `--jobs 1` but the last. The variants ran in turn, round after "
        f"round ({len(variants[floor]['wall'])} rounds after one unmeasured); each ratio is the "
        "median of the ratios of one round. Goals: frames at most 1.5 × the floor, the whole "
        "command at most 2 × the floor, two processes at least 1.7 × faster than one.\n")
    out.append("| variant | wall (median, min–max) | CPU (median) | wall ÷ floor | CPU ÷ floor "
               "| goal |")
    out.append("|---|---|---|---|---|---|")

    def per_round(a, b, key):
        return median([x / y for x, y in zip(variants[a][key], variants[b][key])])

    goals = {
        "frames": ("≤ 1.5 × the floor", lambda: per_round("frames", floor, "wall") <= 1.5),
        "frames and video": ("≤ 2 × the floor",
                             lambda: per_round("frames and video", floor, "wall") <= 2.0),
        "frames and video, 2 processes": (
            "≥ 1.7 × faster than one process",
            lambda: per_round("frames and video", "frames and video, 2 processes",
                              "wall") >= 1.7),
    }
    for name, result in variants.items():
        wall, cpu = result["wall"], result["cpu"]
        cells = [name, f"{median(wall):.2f} s ({min(wall):.2f}–{max(wall):.2f})",
                 f"{median(cpu):.2f} s", f"{per_round(name, floor, 'wall'):.2f}",
                 f"{per_round(name, floor, 'cpu'):.2f}"]
        if name in goals:
            text, check = goals[name]
            met = check()
            if name == "frames and video, 2 processes":
                text += (f" ({per_round('frames and video', name, 'wall'):.2f} × in wall time, "
                         f"{per_round('frames and video', name, 'cpu'):.2f} × in CPU)")
            cells.append(f"{yes_no(met)}: {text}")
            summary.append((f"Capture, {name}: {text}", 1 if met else 0, 1))
        else:
            cells.append("the floor")
        out.append("| " + " | ".join(cells) + " |")
    out.append("")
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--player", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--fps", type=int, default=30)
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--out", required=True, type=pathlib.Path)
    args = parser.parse_args()

    scratch = pathlib.Path(tempfile.mkdtemp(prefix="capture-bench-"))
    results = {name: {"args": extra, "wall": [], "cpu": []} for name, extra in VARIANTS}
    # One unmeasured round first: the page cache, the shader cache.
    for _, extra in VARIANTS:
        run_once(args.player, args.demo, args.fps, args.seconds, extra, scratch)
    for _ in range(args.rounds):
        for name, extra in VARIANTS:
            wall, cpu = run_once(args.player, args.demo, args.fps, args.seconds, extra, scratch)
            results[name]["wall"].append(wall)
            results[name]["cpu"].append(cpu)
    shutil.rmtree(scratch, ignore_errors=True)
    args.out.write_text(json.dumps({"frames": round(args.fps * args.seconds), "fps": args.fps,
                                    "seconds": args.seconds, "variants": results}, indent=1))


if __name__ == "__main__":
    main()
