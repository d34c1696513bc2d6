#!/usr/bin/env python3
"""Turns one run of the benchmarks (Google Benchmark JSON files, the 3DS cross-check and the
machine notes that bench/run collects) into docs/BENCHMARKS.md.

Benchmarks are named "table/series/case". In every table the series "ours" is set against the
series "peer" of the same case; other series become extra columns. Times are the medians of the
repetitions, in wall-clock time."""

import argparse
import json
import pathlib
import re
from collections import defaultdict

SUFFIX = re.compile(r"/(iterations:\d+|repeats:\d+|manual_time|real_time|min_time:[\d.]+)$")
TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load_results(folder):
    """{table: {case: {series: (median ns, cv)}}}."""
    tables = defaultdict(dict)
    cv = {}
    medians = {}
    for path in sorted(folder.glob("*.json")):
        if path.name.startswith("clock-drift-"):
            continue  # not a Google Benchmark: section 6 reads these
        for b in json.loads(path.read_text())["benchmarks"]:
            name = b.get("run_name", b["name"])
            while SUFFIX.search(name):
                name = SUFFIX.sub("", name)
            table, series, case = name.split("/", 2)
            kind = b.get("aggregate_name")
            if kind == "median":
                medians[(table, series, case)] = b["real_time"] * TO_NS[b["time_unit"]]
                tables[table].setdefault(case, {})
            elif kind == "cv":
                cv[(table, series, case)] = b["real_time"]
    for (table, series, case), value in medians.items():
        tables[table][case][series] = (value, cv.get((table, series, case)))
    # Repetitions run interleaved, so the files list cases in no useful order.
    return {table: dict(sorted(cases.items(), key=lambda item: case_order(item[0])))
            for table, cases in tables.items()}


def case_order(case):
    """Names in order, generated cases ("generated ...") after the corpus files."""
    return (case.startswith("generated"), case.lower())


def fmt_time(ns):
    if ns is None:
        return "-"
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def fmt_ratio(value):
    return "-" if value is None else f"{value:.2f}"


def cell(entry):
    """A median with its coefficient of variation over the repetitions."""
    if entry is None:
        return "-"
    value, cv = entry
    text = fmt_time(value)
    if cv is not None:
        text += f" (±{cv * 100:.0f} %)"
    return text


def ratio(a, b):
    if a is None or b is None or b[0] == 0:
        return None
    return a[0] / b[0]


def simple_table(rows, peer_name, goal_name, goal, out, extra=()):
    """rows: {case: {series: entry}}. goal(ours, peer, series) -> (text, met or None)."""
    header = ["case", "ours", peer_name, "ours ÷ peer"]
    header += [title for title, _ in extra]
    header.append(goal_name)
    out.append("| " + " | ".join(header) + " |")
    out.append("|" + "---|" * len(header))
    met = 0
    judged = 0
    for case, series in rows.items():
        ours = series.get("ours")
        peer = series.get("peer")
        cells = [case, cell(ours), cell(peer), fmt_ratio(ratio(ours, peer))]
        cells += [render(series) for _, render in extra]
        text, ok = goal(ours, peer, series)
        if ok is not None:
            judged += 1
            met += 1 if ok else 0
        cells.append(text)
        out.append("| " + " | ".join(cells) + " |")
    out.append("")
    return met, judged


def yes_no(ok):
    return "yes" if ok else "**no**"


def ratio_at_most(limit):
    """A goal met when ours ÷ peer is at most `limit`."""
    def goal(ours, peer, series):
        r = ratio(ours, peer)
        if r is None:
            return "-", None
        return yes_no(r <= limit), r <= limit
    return goal


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--results", required=True, type=pathlib.Path)
    parser.add_argument("--findings", required=True, type=pathlib.Path)
    parser.add_argument("--out", required=True, type=pathlib.Path)
    args = parser.parse_args()

    tables = load_results(args.results)
    machine = (args.results / "machine.md").read_text().rstrip() + "\n"
    draw_json = args.results / "bench_draw.json"
    if draw_json.exists():
        context = json.loads(draw_json.read_text())["context"]
        machine += (f"| OpenGL | {context.get('gl_renderer', '?')}, "
                    f"{context.get('gl_version', '?')} (SDL offscreen driver) |\n")
    machine += "\n"
    load = (args.results / "load.md").read_text()
    crosscheck_path = args.results / "crosscheck.md"
    crosscheck = crosscheck_path.read_text() if crosscheck_path.exists() else "(not run)\n"
    summary = []
    out = []

    # 1. 3DS load.
    def speedup_goal(ours, peer, series):
        bare = series.get("ours-bare")
        if ours is None or peer is None or bare is None:
            return "-", None
        with_textures = peer[0] / ours[0]
        without = peer[0] / bare[0]
        ok = with_textures >= 5 or without >= 5
        return (f"{yes_no(with_textures >= 5)} ({with_textures:.1f}×) / "
                f"{yes_no(without >= 5)} ({without:.1f}×)"), without >= 5

    out.append("## 1. 3DS load: our reader against assimp\n")
    out.append(
        "Every 3DS file of the corpus (the two broken ones included: both readers refuse them) "
        "and a generated model of 4 objects, 259,200 faces. *ours*: `T3DModel::LoadFromFile` "
        "with textures decoded by the decoder-only stand-in (`LoadPicture`, no GL), as the "
        "plug-in loads a model less the upload. *ours, no textures*: the same with no texture "
        "hooks, which is what assimp does (it reads texture names, decodes no picture). "
        "*assimp*: `Assimp::Importer::ReadFile(path, 0)`, one importer for all iterations. "
        "Goal: at least 5× faster than assimp on every file; judged on the reading alone "
        "(no textures), with the figure including texture decoding shown first.\n")
    met, judged = simple_table(
        tables.get("load3ds", {}), "assimp", "≥ 5× faster: with textures / without",
        speedup_goal, out,
        extra=[("ours, no textures", lambda s: cell(s.get("ours-bare")))])
    summary.append(("3DS load at least 5× faster than assimp on every file (reading alone)",
                    met, judged))
    out.append("Cross-check on each file: face totals and the material names both readers "
               "see. Ours keeps one material per object (the one its last face-material group "
               "names), assimp one per material group, so objects with several groups, and the "
               "default material assimp adds for faces with none (left out here), show up as "
               "differences. Reported, not asserted.\n")
    out.append(crosscheck)

    # 2. Texture decoding.
    not_slower = ratio_at_most(1.0)

    out.append("## 2. Texture decoding: our decoders against stb_image\n")
    out.append(
        "*ours*: `DecodeBmp`, `DecodeTga`, `DecodeJpeg` (libjpeg-turbo) on the bytes in memory, "
        "bottom row first as the upload wants it, JPEG as RGBA. *stb_image*: "
        "`stbi_load_from_memory` with the file's own channel count (JPEG as RGB) and its own "
        "row order, no flip. Goal: each decoder at least as fast as stb_image on the same "
        "picture.\n")
    for table, title in (("decode-2048", "Generated 2048 × 2048 pictures"),
                         ("decode-bmp", "Corpus BMP files both accept"),
                         ("decode-tga", "Corpus TGA files both accept"),
                         ("decode-jpeg", "Corpus JPEG files both accept")):
        out.append(f"### {title}\n")
        met, judged = simple_table(tables.get(table, {}), "stb_image", "as fast or faster",
                                   not_slower, out)
        summary.append((f"{title}: as fast as stb_image or faster", met, judged))

    # 3 and 4 need each other: the player's own cost is judged against the cube field's frame.
    cube = tables.get("draw-cubefield", {})
    cube_frame = None
    for series in cube.values():
        if "ours" in series:
            cube_frame = series["ours"][0]

    def own_cost(series):
        ours, peer = series.get("ours"), series.get("peer")
        return None if ours is None or peer is None else ours[0] - peer[0]

    def cost_goal(ours, peer, series):
        cost = own_cost(series)
        if cost is None or cube_frame is None:
            return "-", None
        share = cost / cube_frame
        return f"{yes_no(share < 0.01)} ({share * 100:.2f} % of {fmt_time(cube_frame)})", share < 0.01

    out.append("## 3. The player's own cost per frame\n")
    out.append(
        "A demo of 100 layers with 10 command lines each, every line addressed to an instance "
        "of a plug-in whose exports do nothing. *ours*: the core of the player's frame without "
        "GL: sample the clock, send the time to every instance, run every layer (block lookup, "
        "the interpreter, `ExecuteDLL` and the listed method). *direct calls*: the same plug-in "
        "calls through function pointers (one `setTimeDLL`, then `ExecuteDLL` and the method "
        "per line). The player's own cost is the difference. Goal: below 1 % of the cube "
        "field's frame time (table 4).\n")
    met, judged = simple_table(
        tables.get("frame", {}), "direct calls", "own cost < 1 % of the cube field's frame",
        cost_goal, out, extra=[("own cost", lambda s: fmt_time(own_cost(s)))])
    summary.append(("The player's own cost below 1 % of the cube field's frame", met, judged))

    within_two_percent = ratio_at_most(1.02)

    out.append("## 4. Drawing in an offscreen context (Mesa llvmpipe)\n")
    out.append(
        "800 × 600, the player's projection, one frame per iteration ended with `glFinish`. "
        "Cube field — *ours*: a player frame through the plug-in (`setTimeDLL` with a fixed "
        "clock, clear, `draw 16`); *minimal loop*: the display list prismlawn compiled, called "
        "with fog on and nothing else. Goal: within 2 % of the minimal loop. Model — *ours*: "
        "`drawModel` of the largest corpus model through meshvault; *minimal loop*: the same "
        "triangles in one immediate-mode loop (normal and position per corner, the material "
        "once per object). Both pairs were checked to draw the same picture.\n")
    met, judged = simple_table(cube, "minimal loop", "within 2 %", within_two_percent, out)
    summary.append(("The cube field's frame within 2 % of the minimal loop", met, judged))
    simple_table(tables.get("draw-model", {}), "minimal loop", "goal",
                 lambda o, p, s: ("none set", None), out)

    def under_a_second(ours, peer, series):
        if ours is None:
            return "-", None
        return yes_no(ours[0] < 1e9), ours[0] < 1e9

    out.append("## 5. Start-up: process start to the first frame\n")
    out.append(
        "Each example demo copied to a scratch folder with one more instance, of a bench-only "
        "plug-in whose `setTimeDLL` writes the monotonic clock on its first call (the player "
        "calls it at the start of every frame and never while loading); the clock is read just "
        "before the fork. The player itself is unchanged. SDL offscreen video, dummy audio. "
        "*minimal window*: the same window and GL context with nothing else, stamped the same "
        "way: the floor any SDL + GL program pays here. Goal: under 1 second.\n")
    met, judged = simple_table(tables.get("startup", {}), "minimal window", "under 1 s",
                               under_a_second, out)
    if draw_json.exists():
        compile_ms = json.loads(draw_json.read_text())["context"].get("prismlawn_initdll_ms")
        if compile_ms is not None:
            out.append(f"For scale: prismlawn's `InitDLL`, which compiles the 10,648-cube "
                       f"display list, took {float(compile_ms):.0f} ms once in the drawing "
                       f"benchmark of this run (single measurement). Both demos create a "
                       f"prismlawn instance.\n")
    summary.append(("Start-up of the example demos under 1 second", met, judged))

    # 6. Clock drift.
    drift_runs = [json.loads(path.read_text())
                  for path in sorted(args.results.glob("clock-drift-*.json"))]
    out.append("## 6. Clock drift against the music\n")
    out.append(
        "Two demos (one empty layer, no plug-in) run frame after frame side by side for 60 s "
        "on one soundtrack played by SDL2_mixer (a 70-s stereo tone, 44.1 kHz): one under the "
        "tick clock (the default: the system's millisecond counter from the start), one under "
        "the music clock (`--clock music`: the mixer's play position, run on with the ticks "
        "between its steps). Each time the mixer reports a new position (every mixing buffer, "
        "46 ms) the drift of a clock is the time its demo told the plug-ins in that frame minus "
        "that position; positive means the picture runs ahead of the music. *after 60 s*: the "
        "median over the last second; *largest*: the largest size over the run. *stalls*: the "
        "whole process stopped twice for 500 ms (at 20 s and 40 s), as a machine that stops a "
        "program does: the tick counter runs on, the audio does not. The audio driver is SDL's "
        "`dummy` (no sound card here), whose clock runs slightly fast against the tick counter. "
        "Goal: the music clock within one mixing buffer (46 ms) of the music after 60 s.\n")
    if drift_runs:
        out.append("| run | tick clock after 60 s | tick clock, largest | music clock after 60 s "
                   "| music clock, largest | goal met | frames | mixer reports | CPU / wall |")
        out.append("|---|---|---|---|---|---|---|---|---|")
        def signed_ms(value):
            return "-" if value is None else f"{value:+.0f} ms"

        def plain_ms(value):
            return "-" if value is None else f"{value:.0f} ms"

        met = 0
        for run in drift_runs:
            name = "stalls" if run["stalls"] else "steady"
            end = run["music"]["end_ms"]
            ok = end is not None and abs(end) <= 46
            met += ok
            out.append(f"| {name} ({run['driver']}) | {signed_ms(run['ticks']['end_ms'])} | "
                       f"{plain_ms(run['ticks']['largest_ms'])} | {signed_ms(end)} | "
                       f"{plain_ms(run['music']['largest_ms'])} | {yes_no(ok)} | "
                       f"{run['frames']} | {run['reports']} | "
                       f"{run['cpu_s']:.2f} s / {run['wall_s']:.1f} s |")
        out.append("")
        summary.append(("The music clock within one mixing buffer of the music after 60 s",
                        met, len(drift_runs)))
    else:
        out.append("(not run)\n")

    doc = ["# Benchmarks\n",
           "Generated by `bench/run` from one run; every figure below comes from that run. "
           "Times are medians of the repetitions in wall-clock time, with the coefficient of "
           "variation across repetitions in brackets. *ours ÷ peer* below 1 means ours is "
           "faster. Goals are reported, never asserted.\n",
           machine, load, "## Goals\n", "| goal | cases met |", "|---|---|"]
    for goal, met, judged in summary:
        doc.append(f"| {goal} | {met} of {judged} |")
    doc.append("")
    doc.append(args.findings.read_text())
    doc.extend(out)
    args.out.write_text("\n".join(doc).rstrip() + "\n")


if __name__ == "__main__":
    main()
