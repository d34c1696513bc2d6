#!/usr/bin/env python3
"""Times whole captures of a demo by the player, side by side in one run: the render-only floor
(every frame rendered and read back, nothing written), the PNG frames, the frames with the
video, the same held to one processor, and the same with two processes. The variants run in
turn, round after round (A B C D E A B C D E ...), so that a machine whose speed drifts slows
them alike. Every run is timed from the
outside: wall-clock time, and the processor time of the player with every process it waited for
(encoder threads, ffmpeg, the processes of --jobs).

Writes one JSON file: {"frames": N, "processors": P, "variants": {name: {"args": [...],
"processors": n or null, "wall": [s...], "cpu": [s...]}}}; bench/report.py turns it into a section of docs/BENCHMARKS.md with
report_section below."""

import argparse
import json
import os
import pathlib
import shutil
import tempfile
import time

VARIANTS = [
    # name, extra arguments, processors the capture may use (None: all of them)
    ("render only", ["--jobs", "1", "--no-png", "--no-video"], None),
    ("frames", ["--jobs", "1", "--no-video"], None),
    ("frames and video", ["--jobs", "1"], None),
    ("frames and video, 1 processor", ["--jobs", "1"], 1),
    ("frames and video, 2 processes", ["--jobs", "2"], None),
]


def run_once(player, demo, fps, seconds, extra, processors, scratch):
    """(wall seconds, processor seconds) of one capture into a fresh folder, on the first
    `processors` processors this program may use (all of them for None): the player and
    everything it starts inherit the affinity."""
    out = scratch / "out"
    shutil.rmtree(out, ignore_errors=True)
    argv = [player, "--capture", str(out), "--fps", str(fps), "--duration", str(seconds)]
    argv += extra + [demo]
    allowed = os.sched_getaffinity(0)
    with open(scratch / "log", "ab") as log:
        if processors is not None:
            os.sched_setaffinity(0, sorted(allowed)[:processors])
        try:
            start = time.monotonic()
            pid = os.posix_spawn(player, argv, os.environ,
                                 file_actions=[(os.POSIX_SPAWN_DUP2, log.fileno(), 2),
                                               (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY,
                                                0)])
        finally:
            os.sched_setaffinity(0, allowed)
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
    processors = data.get("processors", 2)
    out.append(
        f"The showcase captured whole by the player, {data['frames']} frames ({data['seconds']:g} s "
        f"at {data['fps']} frames a second, 800 × 600), start-up included, timed from outside: "
        "wall-clock time, and processor time (user + system) of the player and every process it "
        "waited for. *render only*: every frame rendered and read back, nothing written "
        "(`--no-png --no-video`), the floor; *frames*: the PNG frames (`--no-video`); *frames "
        "and video*: the PNG frames and `demo.mp4` with the music, the whole command; *1 "
        "processor*: the same with the player and everything it starts held to one processor; "
        "the last with `--jobs 2`. All with `--jobs 1` but the last. The variants ran in turn, "
        f"round after round ({len(variants[floor]['wall'])} rounds after one unmeasured); each "
        "ratio is the median of the ratios of one round. Goals: frames at most 1.5 × the floor, "
        "the whole command at most 2 × the floor, two processes at least 1.7 × faster than one.\n")
    out.append("| variant | wall (median, min–max) | CPU (median) | wall ÷ floor | CPU ÷ floor "
               "| goal |")
    out.append("|---|---|---|---|---|---|")

    def per_round(a, b, key):
        return median([x / y for x, y in zip(variants[a][key], variants[b][key])])

    one, pinned, two = ("frames and video", "frames and video, 1 processor",
                        "frames and video, 2 processes")
    goals = {
        "frames": ("≤ 1.5 × the floor", lambda: per_round("frames", floor, "wall") <= 1.5),
        one: ("≤ 2 × the floor", lambda: per_round(one, floor, "wall") <= 2.0),
        two: ("≥ 1.7 × faster than one process on one processor",
              lambda: per_round(pinned, two, "wall") >= 1.7),
    }
    for name, result in variants.items():
        wall, cpu = result["wall"], result["cpu"]
        cells = [name, f"{median(wall):.2f} s ({min(wall):.2f}–{max(wall):.2f})",
                 f"{median(cpu):.2f} s", f"{per_round(name, floor, 'wall'):.2f}",
                 f"{per_round(name, floor, 'cpu'):.2f}"]
        if name in goals:
            text, check = goals[name]
            met = check()
            if name == two:
                text += f" ({per_round(pinned, two, 'wall'):.2f} × in wall time)"
            cells.append(f"{yes_no(met)}: {text}")
            summary.append((f"Capture, {name}: {text}", 1 if met else 0, 1))
        elif name == floor:
            cells.append("the floor")
        else:
            cells.append("none set")
        out.append("| " + " | ".join(cells) + " |")

    # One process already keeps most of the processors busy (llvmpipe's rendering threads, the
    # PNG encoders, ffmpeg), so against it two processes can win only what it leaves idle.
    busy = median([c / w for c, w in zip(variants[one]["cpu"], variants[one]["wall"])])
    limit = median([w / (c / processors) for c, w in zip(variants[one]["cpu"],
                                                         variants[one]["wall"])])
    out.append(
        f"\nTwo processes on {processors} processors against one process held to one processor: "
        f"{per_round(pinned, two, 'wall'):.2f} × faster in wall time. Against one process free to "
        f"use all {processors} processors: {per_round(one, two, 'wall'):.2f} × in wall time "
        f"({per_round(one, two, 'cpu'):.2f} × in CPU). That process alone already keeps "
        f"{busy:.2f} of the {processors} processors busy (llvmpipe's rendering threads, the PNG "
        "encoders, ffmpeg), so no split of its work could make it more than "
        f"{limit:.2f} × faster here (its CPU time spread evenly over {processors} processors). "
        "More processes pay where there are more processors than one capture keeps busy, and "
        "across machines (`tools/capture-farm`).")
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
    results = {name: {"args": extra, "processors": processors, "wall": [], "cpu": []}
               for name, extra, processors in VARIANTS}
    # One unmeasured round first: the page cache, the shader cache.
    for _, extra, processors in VARIANTS:
        run_once(args.player, args.demo, args.fps, args.seconds, extra, processors, scratch)
    for _ in range(args.rounds):
        for name, extra, processors in VARIANTS:
            wall, cpu = run_once(args.player, args.demo, args.fps, args.seconds, extra,
                                 processors, scratch)
            results[name]["wall"].append(wall)
            results[name]["cpu"].append(cpu)
    shutil.rmtree(scratch, ignore_errors=True)
    args.out.write_text(json.dumps({"frames": round(args.fps * args.seconds), "fps": args.fps,
                                    "seconds": args.seconds, "processors": len(os.sched_getaffinity(0)),
                                    "variants": results}, indent=1))


if __name__ == "__main__":
    main()
