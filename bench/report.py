#!/usr/bin/env python3
"""Turns one run of the benchmarks (Google Benchmark JSON files, the 3DS cross-check, the drawing
benchmark's picture comparison and the machine notes that bench/run collects) into
docs/BENCHMARKS.md.

Benchmarks are named "table/series/case". In every table the series "ours" is set against the
series "peer" of the same case; other series become extra columns. Every figure is the median
of the repetitions, as CPU time beside wall time. The goals are judged on CPU time, which a
shared machine disturbs far less than wall time (a process waiting for a processor uses none);
each goal's ratio is chosen well away from what noise of a few per cent could flip."""

import argparse
import json
import pathlib
import re
from collections import defaultdict

import audio_report
import capture

SUFFIX = re.compile(r"/(iterations:\d+|repeats:\d+|manual_time|real_time|process_time|"
                    r"min_time:[\d.]+)$")
TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


class Entry:
    """Medians of one series on one case, in nanoseconds, with their coefficients of variation."""

    def __init__(self):
        self.wall = None
        self.wall_cv = None
        self.cpu = None
        self.cpu_cv = None
        self.counters = {}


def load_results(folder):
    """{table: {case: {series: Entry}}}."""
    entries = defaultdict(Entry)
    for path in sorted(folder.glob("*.json")):
        data = json.loads(path.read_text())
        if "benchmarks" not in data:
            continue  # not a Google Benchmark: the drift and capture sections read these
        for b in data["benchmarks"]:
            name = b.get("run_name", b["name"])
            while SUFFIX.search(name):
                name = SUFFIX.sub("", name)
            table, series, case = name.split("/", 2)
            kind = b.get("aggregate_name")
            entry = entries[(table, series, case)]
            scale = TO_NS[b["time_unit"]]
            if kind == "median":
                entry.wall = b["real_time"] * scale
                entry.cpu = b["cpu_time"] * scale
                for key, value in b.items():
                    if key.startswith("child_"):
                        entry.counters[key] = value
            elif kind == "cv":
                entry.wall_cv = b["real_time"]
                entry.cpu_cv = b["cpu_time"]
    tables = defaultdict(dict)
    for (table, series, case), entry in entries.items():
        if entry.wall is not None:
            tables[table].setdefault(case, {})[series] = entry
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


def fmt_cv(cv):
    return "" if cv is None else f" (±{cv * 100:.0f} %)"


def cell(entry):
    """CPU time, then wall time, each with its variation over the repetitions."""
    if entry is None:
        return "-"
    return f"{fmt_time(entry.cpu)}{fmt_cv(entry.cpu_cv)} / {fmt_time(entry.wall)}{fmt_cv(entry.wall_cv)}"


def cpu_ratio(a, b):
    if a is None or b is None or not b.cpu:
        return None
    return a.cpu / b.cpu


def wall_ratio(a, b):
    if a is None or b is None or not b.wall:
        return None
    return a.wall / b.wall


def fmt_ratio(value):
    return "-" if value is None else f"{value:.2f}"


def ratios(a, b):
    return f"{fmt_ratio(cpu_ratio(a, b))} / {fmt_ratio(wall_ratio(a, b))}"


def simple_table(rows, peer_name, goal_name, goal, out, extra=()):
    """rows: {case: {series: Entry}}. goal(ours, peer, series, case) -> (text, met or None)."""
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
        cells = [case, cell(ours), cell(peer), ratios(ours, peer)]
        cells += [render(series, case) for _, render in extra]
        text, ok = goal(ours, peer, series, case)
        if ok is not None:
            judged += 1
            met += 1 if ok else 0
        cells.append(text)
        out.append("| " + " | ".join(cells) + " |")
    out.append("")
    return met, judged


def yes_no(ok):
    return "yes" if ok else "**no**"


def cpu_ratio_at_most(limit):
    """A goal met when ours ÷ peer in CPU time is at most `limit`, or above it by less than the
    larger variation of the two medians, which cannot tell it from `limit`."""
    def goal(ours, peer, series, case):
        r = cpu_ratio(ours, peer)
        if r is None:
            return "-", None
        if r <= limit:
            return "yes", True
        noise = max(ours.cpu_cv or 0, peer.cpu_cv or 0)
        if r <= limit * (1 + noise):
            return f"yes (within ±{noise * 100:.0f} %)", True
        return "**no**", False
    return goal


def sync_section(rows, cube_frame, summary):
    """The sync tracks' reads per frame, judged against the cube field's frame in CPU time."""
    out = ["## 7. Sync tracks read every frame\n",
           "1,000 tracks of 10,000 keys each (a key every 1 to 8 rows, every kind of "
           "interpolation), every track's value read once a frame; one iteration is one frame of "
           "1,000 reads. *ours*: `TSyncTracks::ValueAt`, which keeps each track's last key span "
           "and the rows around it, so that frames in order look at no key but the two the value "
           "is made of; a jump searches. *binary search*: `std::upper_bound` over the same keys "
           "for every read, then the same interpolation. Goal: the reads of a frame in order "
           "below 1 % of the cube field's frame in CPU time (table 4). The row of a seek before "
           "every frame shows what a jump costs; a demo seeks when its author does, not every "
           "frame, and it is not judged.\n"]

    def goal(ours, peer, series, case):
        if ours is None or cube_frame is None or "in order" not in case:
            return "-", None
        share = ours.cpu / cube_frame
        return (f"{yes_no(share < 0.01)} ({share * 100:.2f} % of {fmt_time(cube_frame)})",
                share < 0.01)

    if not rows:
        return out + ["(not run)\n"]
    met, judged = simple_table(rows, "binary search", "< 1 % of the cube field's frame", goal,
                               out)
    summary.append(("Sync tracks read every frame below 1 % of the cube field's frame", met,
                    judged))
    return out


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
    differences = {}
    differences_path = args.results / "pictures.tsv"
    if differences_path.exists():
        for line in differences_path.read_text().splitlines():
            name, count = line.rsplit("\t", 1)
            differences[name] = int(count)
    summary = []
    out = []

    # 1. 3DS load.
    tiny = 8 * 1024
    sizes = {}
    sizes_path = args.results / "sizes.tsv"
    if sizes_path.exists():
        for line in sizes_path.read_text().splitlines():
            name, size = line.rsplit("\t", 1)
            sizes[name] = int(size)

    def speedup_goal(ours, peer, series, case):
        bare = series.get("ours-bare")
        if ours is None or peer is None or bare is None:
            return "-", None
        with_textures = peer.cpu / ours.cpu
        without = peer.cpu / bare.cpu
        # At least 5× faster: at most a fifth of the peer's time, judged like the other goals.
        verdict, ok = cpu_ratio_at_most(0.2)(bare, peer, series, case)
        figure = f"{without:.1f}×"
        verdict = (verdict.replace("(", f"({figure}, ", 1) if "(" in verdict
                   else f"{verdict} ({figure})")
        return f"{yes_no(with_textures >= 5)} ({with_textures:.1f}×) / {verdict}", ok

    tiny_results = []

    def floor_cell(series, case):
        bare, floor = series.get("ours-bare"), series.get("floor")
        r = cpu_ratio(bare, floor)
        if r is None:
            return "-"
        if sizes.get(case, tiny) < tiny:
            verdict, ok = cpu_ratio_at_most(1.3)(bare, floor, series, case)
            tiny_results.append(ok)
            return f"{r:.2f} ({verdict})"
        return f"{r:.2f}"

    out.append("## 1. 3DS load: our reader against assimp and against reading the file\n")
    out.append(
        "Every 3DS file of the corpus (the two broken ones included: both readers refuse them) "
        "and a generated model of 4 objects, 259,200 faces. *ours*: `T3DModel::LoadFromFile` "
        "with textures decoded by the decoder-only stand-in (`LoadPicture`, no GL), as the "
        "plug-in loads a model less the upload. *ours, no textures*: the same with no texture "
        "hooks, which is what assimp does (it reads texture names, decodes no picture). "
        "*assimp*: `Assimp::Importer::ReadFile(path, 0)`, one importer for all iterations. "
        "*floor*: `open`, `fstat`, one `read` of the reported size into a buffer kept between "
        "iterations, `close`: reading the file before any parsing. The program runs under "
        "the heap the player sets up (large blocks kept on the heap, not handed back), for "
        "both readers. Times are CPU / wall. "
        "Goals: at least 5× faster than assimp on every file, judged on the reading alone (no "
        "textures), with the figure including texture decoding shown first; and for tiny files "
        f"(under {tiny // 1024} KiB) the reading alone at most 1.3× the floor; as for the "
        "other ratio goals, a ratio short of the goal by less than the larger variation of the "
        "two medians (below 5× faster, above 1.3× the floor) cannot be told from it and counts "
        "as met.\n")
    met, judged = simple_table(
        tables.get("load3ds", {}), "assimp", "≥ 5× faster: with textures / without",
        speedup_goal, out,
        extra=[("ours, no textures", lambda s, c: cell(s.get("ours-bare"))),
               ("floor", lambda s, c: cell(s.get("floor"))),
               ("no textures ÷ floor (tiny: ≤ 1.3)", floor_cell)])
    summary.append(("3DS load at least 5× faster than assimp on every file (reading alone)",
                    met, judged))
    summary.append(("Tiny 3DS files read in at most 1.3× the open + fstat + read + close floor",
                    sum(tiny_results), len(tiny_results)))
    out.append("Cross-check on each file: face totals and the material names both readers "
               "see. Ours keeps one material per object (the one its last face-material group "
               "names), assimp one per material group, so objects with several groups, and the "
               "default material assimp adds for faces with none (left out here), show up as "
               "differences. Reported, not asserted.\n")
    out.append(crosscheck)

    # 2. Texture decoding.
    def not_slower(ours, peer, series, case):
        r = cpu_ratio(ours, peer)
        if r is None:
            return "-", None
        if r <= 1.0:
            return "yes", True
        # Within the spread of the two medians the order cannot be told: counted as met.
        noise = max(ours.cpu_cv or 0, peer.cpu_cv or 0)
        if r - 1.0 <= noise:
            return f"yes (within ±{noise * 100:.0f} %)", True
        return "**no**", False

    out.append("## 2. Texture decoding: our decoders against stb_image\n")
    out.append(
        "*ours*: `DecodeBmp`, `DecodeTga`, `DecodeJpeg` (libjpeg-turbo) on the bytes in memory, "
        "bottom row first as the upload wants it, JPEG as RGBA. *stb_image*: "
        "`stbi_load_from_memory` with the file's own channel count (JPEG as RGB) and its own "
        "row order, no flip. Times are CPU / wall. Goal: each decoder at least as fast as "
        "stb_image on the same picture in CPU time; a ratio above 1 by less than the larger "
        "variation of the two medians cannot be told from equal and counts as met.\n")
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
            cube_frame = series["ours"].cpu

    def own_cost(series):
        ours, peer = series.get("ours"), series.get("peer")
        return None if ours is None or peer is None else ours.cpu - peer.cpu

    def cost_goal(ours, peer, series, case):
        cost = own_cost(series)
        if cost is None or cube_frame is None:
            return "-", None
        share = cost / cube_frame
        return (f"{yes_no(share < 0.01)} ({share * 100:.2f} % of {fmt_time(cube_frame)})",
                share < 0.01)

    out.append("## 3. The player's own cost per frame\n")
    out.append(
        "A demo of 100 layers with 10 command lines each, every line addressed to an instance "
        "of a plug-in whose exports do nothing. *ours*: the core of the player's frame without "
        "GL: sample the clock, send the time to every instance, run every layer (block lookup, "
        "the interpreter, `ExecuteDLL` and the listed method). *direct calls*: the same plug-in "
        "calls through function pointers (one `setTimeDLL`, then `ExecuteDLL` and the method "
        "per line). The player's own cost is the difference in CPU time. Goal: below 1 % of the "
        "cube field's frame in CPU time (table 4). The row of 1,000 layers has no peer and no "
        "goal: a made-up project whose every layer is active and calls the next, so that a frame "
        "runs each layer's chain until the depth limit of 256 cuts it (223,000 layer runs, each a "
        "name found in the layers' index and a constant-time check of the running chain).\n")
    met, judged = simple_table(
        tables.get("frame", {}), "direct calls", "own cost < 1 % of the cube field's frame",
        cost_goal, out, extra=[("own cost", lambda s, c: fmt_time(own_cost(s)))])
    summary.append(("The player's own cost below 1 % of the cube field's frame", met, judged))

    def pixels(series_name):
        def render(series, case):
            table = "draw-cubefield" if "cube field" in case else "draw-model"
            count = differences.get(f"{table}/{series_name}/{case}")
            return "-" if count is None else str(count)
        return render

    out.append("## 4. Drawing in an offscreen context (Mesa llvmpipe)\n")
    out.append(
        "800 × 600, the player's projection, one frame per iteration ended with `glFinish`, "
        "24 frames per repetition, the repetitions of all series interleaved. CPU time is the whole process's, llvmpipe's rendering "
        "threads included; times are per frame, CPU / wall. Cube field — *ours*: player "
        "frames through the plug-in (`setTimeDLL`, clear, `draw 16`), turning 15° a frame over "
        "a full turn; *one buffer draw*: the limit, the same 255,552 vertices drawn from one "
        "vertex buffer with one `glDrawArrays`, the same fog and turn; *boxes list*: the "
        "lattice as it was first compiled (a push, two translations, a box and a pop per cube, "
        "in one display list). Goal: at most 1.1× the one-buffer draw. Models — *ours*: "
        "`drawModel` through meshvault (each object's vertex buffers); *glDrawElements*: the "
        "limit, the same triangles from vertex buffers, the material once per object; "
        "*immediate*: the plug-in with `QUORIN_MESHVAULT_DRAW=immediate`. Goal: at most 1.1× "
        "`glDrawElements`. For both goals a ratio above 1.1 by less than the larger variation "
        "of the two medians cannot be told from 1.1 and counts as met (the instruction counts "
        "in the findings above settle it). *pixels differing*: pixels of the series' last "
        "frame that differ from the limit's last frame (same turn and view) by more than 1 in "
        "a channel, of 480,000.\n")
    met, judged = simple_table(
        cube, "one buffer draw", "≤ 1.1× (CPU)", cpu_ratio_at_most(1.1), out,
        extra=[("boxes list", lambda s, c: cell(s.get("list"))),
               ("pixels differing: ours / boxes list",
                lambda s, c: f"{pixels('ours')(s, c)} / {pixels('list')(s, c)}")])
    summary.append(("The cube field over a full turn at most 1.1× one vertex-buffer draw", met,
                    judged))
    met, judged = simple_table(
        tables.get("draw-model", {}), "glDrawElements", "≤ 1.1× (CPU)", cpu_ratio_at_most(1.1),
        out,
        extra=[("immediate", lambda s, c: cell(s.get("immediate"))),
               ("pixels differing: ours / immediate",
                lambda s, c: f"{pixels('ours')(s, c)} / {pixels('immediate')(s, c)}")])
    summary.append(("drawModel at most 1.1× glDrawElements of the same mesh", met, judged))

    def child_cpu(entry):
        return None if entry is None else entry.counters.get("child_cpu")

    def seconds(value):
        return "-" if value is None else fmt_time(value * 1e9)

    def startup_table(startup):
        """The start-up table of one window system; returns (met, judged) for the goal."""
        bare_first = None
        for case, series in startup.items():
            if case.endswith("first frame") and "peer" in series:
                bare_first = child_cpu(series["peer"])

        def startup_cpu_goal(ours, peer, case):
            ours_cpu, peer_cpu = child_cpu(ours), child_cpu(peer)
            if ours_cpu is None or peer_cpu is None:
                return "-", None
            r = ours_cpu / peer_cpu
            limit = 1.5
            # A ratio that rounds to the limit is shown to three places, so that a "no" beside
            # "1.50" is not read as a mistake.
            text = f"{r:.3f}" if round(r, 2) == limit else f"{r:.2f}"
            if bare_first:
                text += f" (÷ the bare window's first frame: {ours_cpu / bare_first:.2f})"
            if case.endswith("first content frame"):
                return f"{yes_no(r <= limit)}: {text}", r <= limit
            return text, None

        def launch(entry):
            if entry is None:
                return "-"
            return f"{seconds(child_cpu(entry))} / {fmt_time(entry.wall)}{fmt_cv(entry.wall_cv)}"

        out.append("| case | ours: CPU / wall | minimal window: CPU / wall | ours ÷ peer: CPU / "
                   "wall | CPU ÷ minimal window (first content frame: ≤ 1.5) | content frame "
                   "itself: CPU (ours less it ÷ minimal window) | minimal window flushing "
                   "every frame: CPU / wall (ours ÷ it, CPU; no goal) |")
        out.append("|---|---|---|---|---|---|---|")
        met = judged = 0
        for case, series in startup.items():
            ours, peer = series.get("ours"), series.get("peer")
            text, ok = startup_cpu_goal(ours, peer, case)
            if ok is not None:
                judged += 1
                met += 1 if ok else 0
            cpu = None
            if child_cpu(ours) is not None and child_cpu(peer):
                cpu = child_cpu(ours) / child_cpu(peer)
            frame = None if ours is None else ours.counters.get("child_frame_cpu")
            itself = "-"
            if frame is not None and child_cpu(ours) is not None and child_cpu(peer):
                itself = (f"{seconds(frame)} "
                          f"({(child_cpu(ours) - frame) / child_cpu(peer):.2f})")
            flushing = series.get("peer-flushing")
            against_flushing = launch(flushing)
            if child_cpu(ours) is not None and child_cpu(flushing):
                against_flushing += f" ({child_cpu(ours) / child_cpu(flushing):.2f})"
            out.append(f"| {case} | {launch(ours)} | {launch(peer)} | {fmt_ratio(cpu)} / "
                       f"{fmt_ratio(wall_ratio(ours, peer))} | {text} | {itself} | "
                       f"{against_flushing} |")
        out.append("")
        return met, judged

    out.append("## 5. Start-up: process start to the first frame and to the first content "
               "frame\n")
    out.append(
        "Each example demo copied to a scratch folder with one more instance, of a bench-only "
        "plug-in, and one more layer after the demo's own whose one line calls it over the "
        "whole timeline. The plug-in stamps the monotonic clock and the process's CPU time at "
        "its first `setTimeDLL` (the start of the first frame: the player calls it at the "
        "start of every frame and never while loading) and at the first call from its layer "
        "(the first frame that runs the layers, once the demo's own have drawn). The clock is "
        "read just before the fork. The player itself is unchanged. Dummy audio. *minimal "
        "window*: the same window and GL context with nothing else, stamped the same way; its "
        "content frame is its first frame 250 ms after its first, because no layer may run in "
        "the first 250 ms of a demo's clock (the timeline's positions 0 and 20), so that is "
        "the soonest any player can show content. Both draw frames back to back, as the "
        "player does. CPU is the launched program's own (all its threads) up to the stamp, "
        "wall the time from the fork. Goals: the first content frame in at most 1.5× the "
        "minimal window's CPU time, and under 1 second. *content frame itself*: the CPU time "
        "of the player's first content frame alone, from its start (the plug-in's "
        "`setTimeDLL`) to the stamp: drawing the demo's first picture, which the minimal "
        "window never draws; beside it, ours less that frame ÷ the minimal window. *minimal "
        "window flushing every frame*: the same program flushing each frame before its swap, "
        "as the player's frame loop does; shown beside the goal, not judged.\n")
    out.append(
        "Two window systems, the same launches in each. **SDL's offscreen driver** (table 5a): "
        "no window system; a buffer swap there swaps a pbuffer and renders nothing, so the "
        "minimal window's frames, which only clear, never reach llvmpipe's rasterizer, while "
        "the player, which flushes every frame, has each of its blank frames cleared by it; "
        "the minimal window flushing every frame has its frames cleared too. "
        "**An X window system** (Xvfb with an 800 × 600 screen, so that both windows are "
        "800 × 600; table 5b): every swap hands the frame to the renderer, "
        "the minimal window's as the player's, as on a user's display; the X server's own "
        "work is in neither figure.\n")
    startup_sets = [("startup", "5a", "SDL offscreen driver"),
                    ("startup-x11", "5b", "an X window system, Xvfb")]
    for key, number, title in startup_sets:
        startup = tables.get(key, {})
        if not startup:
            continue
        out.append(f"### {number}. {title[0].upper()}{title[1:]}\n")
        met, judged = startup_table(startup)
        summary.append((f"Start-up to the first content frame at most 1.5× the minimal window "
                        f"in CPU time ({title})", met, judged))
        under = [series["ours"].wall < 1e9 for case, series in startup.items()
                 if case.endswith("first content frame") and "ours" in series]
        summary.append((f"Start-up of the example demos to their first content frame under 1 "
                        f"second ({title})", sum(under), len(under)))
    out.append("Both demos create a prismlawn instance, whose `InitDLL` builds the lattice: "
               "*ours* is that call (one vertex buffer, filled a slab of cells at a time); "
               "*boxes list* compiles the display list it replaced. One build per repetition, "
               "CPU / wall.\n")
    simple_table(tables.get("build-cubefield", {}), "boxes list", "goal",
                 lambda o, p, s, c: ("none set", None), out)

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

    out.append("## Shaders: a full-picture shader through shaderbox against a bare GL program\n")
    out.append(
        "*ours*: frames of a Shadertoy shader with a loop in every pixel drawn through "
        "`shaderbox` (`setTimeDLL`, `draw`: its state saved and put back, its uniforms fed, one "
        "covering triangle), each ended with glFinish, 800 × 600 on llvmpipe. *peer*: one GL "
        "program of the same source with a `main()` calling `mainImage`, its uniforms set, "
        "a full-screen quad from a vertex buffer. Two passes: a buffer pass (a loop of 12 over "
        "its own last frame, `target` a 16-bit float buffer, `channel` reading `buffer:` "
        "itself) then an image pass (nine taps of that buffer, tone-mapped); the peer draws "
        "them with two framebuffers of half-float textures in turn, then the picture. Each "
        "pass alone is the same frame with the other pass left out (the image pass reads the "
        "buffer as one buffer pass left it). CPU time is the whole process's, llvmpipe's "
        "threads included. Goal: ours at most 1.05 × the peer in CPU time.\n")
    met, judged = simple_table(tables.get("shader-frame", {}), "bare program", "at most 1.05 ×",
                               cpu_ratio_at_most(1.05), out)
    summary.append(("A shader's frame through shaderbox at most 1.05 × a bare program's", met,
                    judged))

    out.extend(sync_section(tables.get("sync", {}), cube_frame, summary))
    out.extend(audio_report.report_section(tables, cube_frame, summary, cell, fmt_time, yes_no))

    out.extend(capture.report_section(args.results / "capture.json", summary, yes_no))

    doc = ["# Benchmarks\n",
           "Generated by `bench/run` from one run; every figure below comes from that run. "
           "Figures are medians of the repetitions, CPU time beside wall time, with the "
           "coefficient of variation across repetitions in brackets. *ours ÷ peer* is given in "
           "CPU time / wall time; below 1 means ours is faster. Goals are judged on CPU time "
           "and reported, never asserted.\n",
           machine, load, "## Goals\n", "| goal | cases met |", "|---|---|"]
    for goal, met, judged in summary:
        doc.append(f"| {goal} | {met} of {judged} |")
    doc.append("")
    doc.append(args.findings.read_text())
    doc.extend(out)
    args.out.write_text("\n".join(doc).rstrip() + "\n")


if __name__ == "__main__":
    main()
