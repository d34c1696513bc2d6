"""The soundtrack's section of docs/BENCHMARKS.md: a frame's analysis against the cube field's
frame and the FFT library's transform of one window, decoding against ffmpeg, and the first
content frame with the analysis against without it. Read by bench/report.py."""


def report_section(tables, cube_frame, summary, cell, fmt_time, yes_no):
    """The section's lines from `tables` ({table: {case: {series: Entry}}}, as report.py loads
    them); adds its goals to `summary` as (text, goals met, goals judged). `cube_frame` is the
    cube field's frame in CPU ns (None when not run); `cell`, `fmt_time` and `yes_no` are
    report.py's ways of writing an entry, a time and a verdict."""
    out = ["## 8. The soundtrack: a frame's analysis, decoding, the first content frame\n",
           "Measured by `bench/run`, which runs `build-bench/bench/bench_audio "
           "--benchmark_repetitions=9 --benchmark_enable_random_interleaving=true` (tables 8a "
           "and 8b) and `build-bench/bench/bench_startup --benchmark_repetitions=3 "
           "--benchmark_enable_random_interleaving=true` (8c, with table 5a), each with "
           "`--benchmark_report_aggregates_only=true`; the variants of a table alternate in "
           "one run.\n"]
    out += frame_table(tables.get("audio-frame", {}), cube_frame, summary, cell, fmt_time,
                       yes_no)
    out += decode_table(tables.get("audio-decode", {}), tables.get("audio-analyse", {}),
                        summary, cell, fmt_time, yes_no)
    out += startup_table(tables.get("audio-startup", {}), summary, fmt_time, yes_no)
    return out


def noise_of(*values):
    return max([v or 0 for v in values])


def frame_table(rows, cube_frame, summary, cell, fmt_time, yes_no):
    out = ["### 8a. A frame's analysis\n",
           "*ours*: one frame's questions as an audio-reactive plug-in asks them of "
           "`TAudioAnalysis` (a minute of made-up music: a chord and a click on every beat): "
           "the four spectrum layouts, the 512-sample waveform, the level and the onset; frames "
           "in order at 60 a second, and a jump to anywhere before every frame (shown, not "
           "judged: a demo jumps when its author seeks). In order, a frame transforms the "
           "window of its step once for the plain FFT layout and, about every 1.4 frames, the "
           "new step for the smoothed and integrated forms; the analyser's bytes are made "
           "before the first frame. *FFT floor*: FFTW's transform of one window as the "
           "analysis makes it: 2048 real samples times the same Blackman window (computed "
           "once), the same plan (`fftwf_plan_dft_r2c_1d`, `FFTW_ESTIMATE`, out of place, "
           "aligned buffers) made once, and the magnitudes of its 1,024 bins. The process's "
           "CPU time, CPU / wall. Goal: the analysis of a frame in order below 2 % of the cube "
           "field's frame (table 4) in CPU time.\n"]
    if not rows:
        return out + ["(not run)\n"]
    out.append("| case | ours | FFT floor | ours ÷ floor (CPU) | share of the cube field's "
               "frame (in order: < 2 %) |")
    out.append("|---|---|---|---|---|")
    met = judged = 0
    for case, series in rows.items():
        ours, floor = series.get("ours"), series.get("floor")
        ratio = "-" if ours is None or floor is None else f"{ours.cpu / floor.cpu:.2f}"
        share = "-"
        if ours is not None and cube_frame:
            value = ours.cpu / cube_frame
            share = f"{value * 100:.3f} % of {fmt_time(cube_frame)}"
            if "in order" in case:
                judged += 1
                met += value < 0.02
                share = f"{yes_no(value < 0.02)} ({share})"
        out.append(f"| {case} | {cell(ours)} | {cell(floor)} | {ratio} | {share} |")
    out.append("")
    summary.append(("A frame's soundtrack analysis below 2 % of the cube field's frame", met,
                    judged))
    return out


def decode_table(rows, analyse, summary, cell, fmt_time, yes_no):
    out = ["### 8b. Decoding five minutes\n",
           "Five minutes of the same music, mono, 44.1 kHz, written as MP3 (LAME through "
           "libsndfile) and as Ogg Vorbis. *ours*: `DecodeSoundtrack` to mono floats at 44.1 "
           "kHz, as the background work does (libmpg123 for MP3, libsndfile for Vorbis); the "
           "process's CPU time, all threads. *ffmpeg*: `ffmpeg -v quiet -nostdin -i FILE -f "
           "f32le -` with its output thrown away, process start included; its own CPU time "
           "(user + system from `wait4`) beside the wall time of the command. Goal: ours at most "
           "1.0 × ffmpeg in CPU time; above it by less than the larger variation of the two "
           "medians counts as met.\n"]
    if not rows:
        return out + ["(not run)\n"]
    out.append("| case | ours: CPU / wall | ffmpeg: CPU / wall | ours ÷ ffmpeg: CPU / wall | "
               "≤ 1.0 × (CPU) |")
    out.append("|---|---|---|---|---|")
    met = judged = 0
    for case, series in rows.items():
        ours, peer = series.get("ours"), series.get("peer")
        peer_cpu = None if peer is None else peer.counters.get("child_cpu")
        if ours is None or peer is None or not peer_cpu:
            out.append(f"| {case} | {cell(ours)} | - | - | - |")
            continue
        peer_cpu *= 1e9
        cpu_ratio = ours.cpu / peer_cpu
        wall_ratio = ours.wall / peer.wall
        noise = noise_of(ours.cpu_cv, peer.wall_cv)
        ok = cpu_ratio <= 1.0 * (1 + noise)
        verdict = yes_no(ok) if cpu_ratio <= 1.0 or not ok else \
            f"yes (within ±{noise * 100:.0f} %)"
        judged += 1
        met += ok
        out.append(f"| {case} | {cell(ours)} | {fmt_time(peer_cpu)} / {fmt_time(peer.wall)} | "
                   f"{cpu_ratio:.2f} / {wall_ratio:.2f} | {verdict} |")
    out.append("")
    summary.append(("Decoding five minutes of soundtrack at most 1.0 × ffmpeg in CPU time", met,
                    judged))
    for case, series in analyse.items():
        if "ours" in series:
            out.append(f"The analysis of {case} once decoded (all its steps, the onsets, the "
                       f"tempo), done once in the background: {cell(series['ours'])}.\n")
    return out


def startup_table(rows, summary, fmt_time, yes_no):
    out = ["### 8c. The first content frame with the analysis and without it\n",
           "The start-up benchmark's launches (table 5a: SDL's offscreen driver, dummy audio, "
           "the stamping plug-in) of two examples. *with*: the player as it is, decoding and "
           "analysing the soundtrack beside the load; *without*: the same player with "
           "`QUORIN_BENCH_NO_ANALYSIS` set, which leaves the analysis out (the variable is for "
           "this comparison only). The cube field asks nothing of the analysis; the "
           "showpiece's shaders read the spectrum from its first frame on, so its first content "
           "frame waits for the analysis of its 82 s of MP3 if the load ends first. Wall time "
           "from the fork to the stamp, and the player's CPU time up to it (all threads: the "
           "background work's included). Goal: the first content frame not later with the "
           "analysis, in wall time (the CPU time necessarily grows by the work itself); later "
           "by less than the larger variation of the two medians counts as met.\n"]
    if not rows:
        return out + ["(not run)\n"]
    out.append("| case | with: wall / CPU | without: wall / CPU | with ÷ without: wall / CPU "
               "| not later (wall) |")
    out.append("|---|---|---|---|---|")
    met = judged = 0

    def launch(entry):
        cpu = entry.counters.get("child_cpu")
        return f"{fmt_time(entry.wall)} / {'-' if cpu is None else fmt_time(cpu * 1e9)}"

    for case, series in rows.items():
        ours, peer = series.get("ours"), series.get("peer")
        if ours is None or peer is None:
            continue
        wall = ours.wall / peer.wall
        cpu_ours, cpu_peer = ours.counters.get("child_cpu"), peer.counters.get("child_cpu")
        cpu = "-" if not cpu_ours or not cpu_peer else f"{cpu_ours / cpu_peer:.2f}"
        noise = noise_of(ours.wall_cv, peer.wall_cv)
        ok = wall <= 1.0 + noise
        verdict = yes_no(ok) if wall <= 1.0 or not ok else f"yes (within ±{noise * 100:.0f} %)"
        judged += 1
        met += ok
        out.append(f"| {case} | {launch(ours)} | {launch(peer)} | {wall:.2f} / {cpu} | "
                   f"{verdict} |")
    out.append("")
    summary.append(("The first content frame not later with the soundtrack's analysis than "
                    "without it", met, judged))
    return out
