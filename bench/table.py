#!/usr/bin/python3
"""Runs every benchmark executable (bench_*) and prints one table: each measure with the
project's figure, the peer's from the same run (or the target where there is no peer), their
ratio and the goal. Benchmarks that no row names follow with their own figures.

usage: table.py BIN_DIR [--out DIR] [--reuse]

The raw results stay in DIR (default BIN_DIR/../bench-results), one JSON file a benchmark;
--reuse prints the table from them again without running anything.
"""
import argparse
import json
import os
import subprocess
import sys

NS = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}


def load(out_dir, exe):
    path = os.path.join(out_dir, exe + ".json")
    try:
        with open(path) as f:
            return json.load(f).get("benchmarks", [])
    except (OSError, ValueError):
        return []


class Results:
    def __init__(self):
        self.by_name = {}  # "bench_x:BM_Name" -> entry
        self.used = set()

    def add(self, exe, entries):
        for e in entries:
            if e.get("run_type", "iteration") == "iteration":
                self.by_name[f"{exe}:{e['name']}"] = e

    def get(self, key):
        """The entry for "exe:BM_Name" (a name may omit its /iterations:N/real_time tail)."""
        e = self.by_name.get(key)
        if e is None:
            e = next((v for k, v in self.by_name.items() if k.startswith(key + "/")), None)
        if e is not None:
            self.used.add(f"{key}")
            self.used.add(next(k for k, v in self.by_name.items() if v is e))
        return e


def error_of(e):
    if e is None:
        return "not run"
    if e.get("error_occurred"):
        return e.get("error_message", "failed")
    return None


def time_ns(e):
    return e["real_time"] * NS[e.get("time_unit", "ns")]


def fmt_time(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def fmt_kb(kb):
    return f"{kb / 1024:.2f} MB" if kb >= 1024 else f"{kb:.0f} kB"


# Each row: what is measured, how to read the project's figure and the reference's (a benchmark
# of the same run, or a fixed target), the reference's name, and the goal on project / reference
# (None: for information, no goal set; against a target of 0, the goal on the figure itself).
def time_of(key):
    return lambda r: (lambda e: (time_ns(e), fmt_time(time_ns(e))) if not error_of(e) else e)(
        r.get(key))


def counter_of(key, name, scale=1.0, show=fmt_kb):
    def read(r):
        e = r.get(key)
        if error_of(e):
            return e
        if name not in e:
            return {"error_occurred": True, "error_message": f"no {name} counter"}
        v = e[name] * scale
        return v, show(v)
    return read


def cpu_of(key):
    """The CPU time of a benchmark that measures the whole process's (every thread's)."""
    def read(r):
        e = r.get(key)
        if error_of(e):
            return e
        v = e["cpu_time"] * NS[e.get("time_unit", "ns")]
        return v, fmt_time(v)
    return read


def percent(v):
    return f"{v:.1f} %"


def count(v):
    return f"{v:.0f}"


def rate_of(key):
    def read(r):
        e = r.get(key)
        if error_of(e):
            return e
        v = e["bytes_per_second"]
        return v, f"{v / 1e6:.0f} MB/s"
    return read


def fixed(value, text):
    return lambda r: (value, text)


def fmt_ms(ms):
    return f"{ms:.3g} ms"


def fmt_percent(p):
    return f"{p:.3g} %"


def fmt_rate(per_second):
    return f"{per_second:.3g}/s"


ROWS = [
    ("Decode a .vrn into video memory: photo-like", time_of("bench_screen:BM_VrnDecode/0"),
     time_of("bench_screen:BM_SdlImageLoad/0"), "SDL_image", "≤ 0.25", lambda x: x <= 0.25),
    ("Decode a .vrn into video memory: flat colours", time_of("bench_screen:BM_VrnDecode/1"),
     time_of("bench_screen:BM_SdlImageLoad/1"), "SDL_image", "≤ 0.25", lambda x: x <= 0.25),
    ("Decode a .vrn into video memory: every pixel a run",
     time_of("bench_screen:BM_VrnDecode/2"), time_of("bench_screen:BM_SdlImageLoad/2"),
     "SDL_image", "≤ 0.25", lambda x: x <= 0.25),
    ("Console driver on an ANSI art stream (throughput)", rate_of("bench_console:BM_Console"),
     rate_of("bench_console:BM_Libvterm"), "libvterm", "≥ 5", lambda x: x >= 5),
    ("Text frame, 80×25 cells to 720×400", time_of("bench_render:BM_RenderText"),
     fixed(150e3, "150 µs"), "target", "≤ 1", lambda x: x <= 1),
    ("Picture frame, 320×200 through the DAC", time_of("bench_render:BM_RenderPicture"),
     fixed(50e3, "50 µs"), "target", "≤ 1", lambda x: x <= 1),
    ("ShowScreen end to end, unpaced (into the console driver)",
     time_of("bench_screen_stream:BM_ShowScreenToConsole"), fixed(1e6, "1 ms"), "target", "≤ 1",
     lambda x: x <= 1),
    ("galvero resident at the demo pack's main menu",
     counter_of("bench_resident:BM_AtMainMenu", "galvero_rss_kb"), fixed(2048, "2 MB"),
     "target", "≤ 1", lambda x: x <= 1),
    ("vgaterm resident, headless, galvero at the main menu",
     counter_of("bench_resident:BM_AtMainMenu", "vgaterm_rss_kb"),
     counter_of("bench_resident:BM_TmuxServer", "tmux_rss_kb"), "tmux server, 80×25", "—",
     None),
    ("vgaterm peak memory, headless, picture saved as PNG",
     counter_of("bench_vgaterm:BM_HeadlessPeakMemory", "peak_rss_MB", 1024), fixed(16384, "16 MB"),
     "target", "≤ 1", lambda x: x <= 1),
    ("Start-up: vgaterm --headless -- true, start to exit",
     time_of("bench_vgaterm:BM_HeadlessTrue"), fixed(20e6, "20 ms"), "target", "≤ 1",
     lambda x: x <= 1),
    ("Start-up: window up with its first frame (Xvfb), start to exit",
     time_of("bench_vgaterm:BM_WindowFirstFrame"), fixed(100e6, "100 ms"), "target", "≤ 1",
     lambda x: x <= 1),
    ("Half-block picture, area-averaged, 80×25 cells (truecolor)",
     time_of("bench_termout:BM_BlocksPicture/1/80/25/1"),
     time_of("bench_termout:BM_BlocksPicture/0/80/25/1"), "nearest sampling", "—", None),
    ("Half-block picture, area-averaged, 200×60 cells (truecolor)",
     time_of("bench_termout:BM_BlocksPicture/1/200/60/1"),
     time_of("bench_termout:BM_BlocksPicture/0/200/60/1"), "nearest sampling", "—", None),
    # Steps drawn a second over the fade: a step skipped or a fade held up by slow drawing
    # shows below 70 (one step in 64 is 1.6 %).
    ("Fade on a pty, 64 steps paced at 70 Hz, half-blocks 80×25: steps drawn a second",
     counter_of("bench_termout:BM_FadeVgaterm/0/80/25/8/16", "frames_per_s", show=fmt_rate),
     fixed(70, "70 Hz"), "target", "≥ 0.99", lambda x: x >= 0.99),
    ("Fade on a pty, 64 steps paced at 70 Hz, half-blocks 200×60: steps drawn a second",
     counter_of("bench_termout:BM_FadeVgaterm/0/200/60/8/16", "frames_per_s", show=fmt_rate),
     fixed(70, "70 Hz"), "target", "≥ 0.99", lambda x: x >= 0.99),
    ("Fade on a pty, 64 steps paced at 70 Hz, sixel averaged to 256×192: steps drawn a second",
     counter_of("bench_termout:BM_FadeVgaterm/1/80/25/4/8", "frames_per_s", show=fmt_rate),
     fixed(70, "70 Hz"), "target", "≥ 0.99", lambda x: x >= 0.99),
    ("Key to screen in a terminal, text: median of 100",
     counter_of("bench_termout:BM_KeyToScreen/0", "median_ms", show=fmt_ms),
     fixed(14.3, "14.3 ms, a refresh"), "target", "≤ 1", lambda x: x <= 1),
    ("Key to screen in a terminal, text: worst of 100",
     counter_of("bench_termout:BM_KeyToScreen/0", "worst_ms", show=fmt_ms),
     fixed(14.3, "14.3 ms, a refresh"), "target", "≤ 1", lambda x: x <= 1),
    ("Key to screen in a terminal, picture in half-blocks: median of 100",
     counter_of("bench_termout:BM_KeyToScreen/1", "median_ms", show=fmt_ms),
     fixed(14.3, "14.3 ms, a refresh"), "target", "≤ 1", lambda x: x <= 1),
    ("Key to screen in a terminal, picture in half-blocks: worst of 100",
     counter_of("bench_termout:BM_KeyToScreen/1", "worst_ms", show=fmt_ms),
     fixed(14.3, "14.3 ms, a refresh"), "target", "≤ 1", lambda x: x <= 1),
    ("vgaterm idle in a terminal, text mode, cursor blinking (vorn's page)",
     counter_of("bench_termout:BM_IdleCpu/0", "cpu_percent", show=fmt_percent),
     fixed(0.3, "0.3 % of a core"), "target", "≤ 1", lambda x: x <= 1),
    # A target of 0 has no ratio: only 0 meets it.
    ("vgaterm idle in a terminal, picture mode (galvero's main menu)",
     counter_of("bench_termout:BM_IdleCpu/1", "cpu_percent", show=fmt_percent),
     fixed(0, "0 %"), "target", "= 0", lambda x: x <= 0),
    ("Sound: a program's write to SDL's queue, streaming, median",
     counter_of("bench_sound:BM_SoundStreaming", "median_ms", show=fmt_ms), fixed(150, "150 ms"),
     "target", "≤ 1", lambda x: x <= 1),
    ("Sound: a program's write to SDL's queue, streaming, worst",
     counter_of("bench_sound:BM_SoundStreaming", "worst_ms", show=fmt_ms), fixed(200, "200 ms"),
     "target", "≤ 1", lambda x: x <= 1),
    ("Sound: a write to an idle card to SDL's queue, median",
     counter_of("bench_sound:BM_SoundIdle", "median_ms", show=fmt_ms), fixed(1, "1 ms"),
     "target", "≤ 1", lambda x: x <= 1),
    ("Sound: a write to an idle card to SDL's queue, worst",
     counter_of("bench_sound:BM_SoundIdle", "worst_ms", show=fmt_ms), fixed(10, "10 ms"),
     "target", "≤ 1", lambda x: x <= 1),
    ("Window scaling, sharp: 720×400 text frame to 1920×1440",
     time_of("bench_window:BM_Scale/text_sharp"), time_of("bench_window:BM_Scale/text_nearest"),
     "nearest sampling", "—", None),
    ("Window scaling, sharp: 320×200 picture to 1920×1440",
     time_of("bench_window:BM_Scale/picture_sharp"),
     time_of("bench_window:BM_Scale/picture_nearest"), "nearest sampling", "—", None),
    ("Window scaling, sharp: 720×400 to 1920×1440, against SDL's renderer doing it",
     time_of("bench_window:BM_Scale/text_sharp"), time_of("bench_window:BM_Sdl/text_sharp"),
     "SDL target texture, then linear", "≤ 1", lambda x: x <= 1),
    ("Window: key to screen (Xvfb), median of 100",
     counter_of("bench_vgaterm:BM_WindowKeyToScreen", "median_ms", 1e6, fmt_time),
     fixed(1e9 / 70, "14.3 ms, one refresh"), "target", "≤ 1", lambda x: x <= 1),
    ("Window: key to screen (Xvfb), worst of 100",
     counter_of("bench_vgaterm:BM_WindowKeyToScreen", "worst_ms", 1e6, fmt_time),
     fixed(1e9 / 70, "14.3 ms, one refresh"), "target", "≤ 1", lambda x: x <= 1),
    ("Window idle, text mode with the cursor blinking: vgaterm's CPU",
     counter_of("bench_vgaterm:BM_WindowIdleText", "cpu_percent", show=fmt_percent),
     fixed(0.3, "0.3 %"), "target", "≤ 1", lambda x: x <= 1),
    ("Window idle, picture mode: vgaterm's CPU",
     counter_of("bench_vgaterm:BM_WindowIdlePicture", "cpu_percent", show=fmt_percent),
     fixed(0, "0 %"), "target", "= 0", lambda x: x == 0),
    # The page (bench_web): the site's code without the pack, its load on loopback, the page's
    # hot code in WebAssembly against the same code native, idle CPU and key to canvas.
    ("Web: the site's code (HTML, CSS, JavaScript, WebAssembly) after gzip -9",
     counter_of("bench_web:BM_SiteCode", "gzip_kb"), fixed(1536, "1.5 MB"), "target", "≤ 1",
     lambda x: x <= 1),
    ("Web: the site's code, bytes as served", counter_of("bench_web:BM_SiteCode", "bytes_kb"),
     counter_of("bench_web:BM_SiteCode", "gzip_kb"), "after gzip -9", "—", None),
    ("Web: navigation to the first opening picture (loopback, no cache), median of 10",
     counter_of("bench_web:BM_FirstPicture", "median_ms", show=fmt_ms), fixed(500, "500 ms"),
     "target", "≤ 1", lambda x: x <= 1),
    ("Web: navigation to the first opening picture, worst of 10",
     counter_of("bench_web:BM_FirstPicture", "worst_ms", show=fmt_ms), fixed(500, "500 ms"),
     "target", "—", None),
    ("Web: picture decoder in WebAssembly (Chromium)", time_of("bench_web:BM_Kernel/decode/wasm"),
     time_of("bench_web:BM_Kernel/decode/native"), "native, same code", "≤ 2", lambda x: x <= 2),
    ("Web: ShowScreen's work (mode, decode, stream, console driver) in WebAssembly",
     time_of("bench_web:BM_Kernel/showscreen/wasm"),
     time_of("bench_web:BM_Kernel/showscreen/native"), "native, same code", "≤ 2",
     lambda x: x <= 2),
    ("Web: console driver on the ANSI art stream (4 MiB) in WebAssembly",
     time_of("bench_web:BM_Kernel/console/wasm"), time_of("bench_web:BM_Kernel/console/native"),
     "native, same code", "≤ 2", lambda x: x <= 2),
    ("Web: the page idle at the main menu, CPU of all Chromium's processes",
     counter_of("bench_web:BM_IdleCpu", "cpu_percent", show=fmt_percent),
     fixed(1, "1 % of a core"), "target", "≤ 1", lambda x: x <= 1),
    ("Web: key to canvas (the art viewer scrolled), median of 100",
     counter_of("bench_web:BM_KeyToCanvas", "median_ms", show=fmt_ms),
     fixed(1e3 / 70, "14.3 ms, one refresh"), "target", "≤ 1", lambda x: x <= 1),
    ("Web: key to canvas, worst of 100",
     counter_of("bench_web:BM_KeyToCanvas", "worst_ms", show=fmt_ms),
     fixed(1e3 / 70, "14.3 ms, one refresh"), "target", "—", None),
    # A recording at 960x720, 70 frames a second: the encoding thread's work for one refresh
    # (render, scale, convert, encode, write). Real time must stay under a refresh for the
    # thread to keep up; the CPU time counts every thread of the encoders.
    ("Record .mp4 (H.264): a changed menu-like frame, CPU",
     cpu_of("bench_record:BM_EncodeFrame/mp4_flat_changed"), fixed(1e9 / 70 * 0.3, "4.29 ms"),
     "30 % of a core at 70 Hz", "≤ 1", lambda x: x <= 1),
    ("Record .mp4 (H.264): a changed photo-like frame (noise), CPU",
     cpu_of("bench_record:BM_EncodeFrame/mp4_photo_changed"), fixed(1e9 / 70 * 0.3, "4.29 ms"),
     "30 % of a core at 70 Hz", "—", None),
    ("Record .mp4 (H.264): a repeated frame, CPU",
     cpu_of("bench_record:BM_EncodeFrame/mp4_flat_repeated"), fixed(1e9 / 70 * 0.3, "4.29 ms"),
     "30 % of a core at 70 Hz", "≤ 1", lambda x: x <= 1),
    ("Record .mkv (FFV1): a changed menu-like frame, real time",
     time_of("bench_record:BM_EncodeFrame/mkv_flat_changed"), fixed(1e9 / 70, "14.3 ms"),
     "a refresh", "≤ 1", lambda x: x <= 1),
    ("Record .mkv (FFV1): a changed menu-like frame, CPU",
     cpu_of("bench_record:BM_EncodeFrame/mkv_flat_changed"), fixed(1e9 / 70, "14.3 ms"),
     "a refresh", "—", None),
    ("Record .mkv (FFV1): a changed photo-like frame (noise), real time",
     time_of("bench_record:BM_EncodeFrame/mkv_photo_changed"), fixed(1e9 / 70, "14.3 ms"),
     "a refresh", "≤ 1", lambda x: x <= 1),
    ("Record .mkv (FFV1): a repeated frame, real time",
     time_of("bench_record:BM_EncodeFrame/mkv_flat_repeated"), fixed(1e9 / 70, "14.3 ms"),
     "a refresh", "≤ 1", lambda x: x <= 1),
    ("vgaterm's CPU recording galvero's slide show into .mp4",
     counter_of("bench_record:BM_RecordSlideShow/mp4", "cpu_pct", show=percent),
     fixed(30, "30 %"), "target", "≤ 1", lambda x: x <= 1),
    ("Frames dropped recording the slide show into .mp4, of those recorded",
     counter_of("bench_record:BM_RecordSlideShow/mp4", "dropped", show=count),
     counter_of("bench_record:BM_RecordSlideShow/mp4", "frames", show=count), "frames",
     "= 0", lambda x: x == 0),
    ("vgaterm's CPU recording galvero's slide show into .mkv",
     counter_of("bench_record:BM_RecordSlideShow/mkv", "cpu_pct", show=percent),
     fixed(100, "100 %"), "one core", "—", None),
    ("Frames dropped recording the slide show into .mkv, of those recorded",
     counter_of("bench_record:BM_RecordSlideShow/mkv", "dropped", show=count),
     counter_of("bench_record:BM_RecordSlideShow/mkv", "frames", show=count), "frames",
     "= 0", lambda x: x == 0),
]


def figure(read, results):
    got = read(results)
    if isinstance(got, tuple):
        return got, None
    return None, error_of(got) or "missing"


def other_figure(e):
    if error_of(e):
        return f"— ({error_of(e)})"
    skip = {"name", "family_index", "per_family_instance_index", "run_name", "run_type",
            "repetitions", "repetition_index", "threads", "iterations", "real_time", "cpu_time",
            "time_unit", "label", "error_occurred", "error_message", "aggregate_name",
            "aggregate_unit"}
    parts = [fmt_time(time_ns(e))]
    if "bytes_per_second" in e:
        parts.append(f"{e['bytes_per_second'] / 1e6:.0f} MB/s")
    parts += [f"{k} {v:.4g}" for k, v in e.items()
              if k not in skip and k != "bytes_per_second" and isinstance(v, (int, float))]
    if e.get("label"):
        parts.append(e["label"])
    return ", ".join(parts)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("bin")
    ap.add_argument("--out")
    ap.add_argument("--reuse", action="store_true", help="table from the last run's results")
    a = ap.parse_args()
    out = a.out or os.path.join(a.bin, "..", "bench-results")
    os.makedirs(out, exist_ok=True)

    exes = sorted(n for n in os.listdir(a.bin)
                  if n.startswith("bench_") and os.access(os.path.join(a.bin, n), os.X_OK)
                  and os.path.isfile(os.path.join(a.bin, n)))
    if not exes:
        sys.exit(f"table.py: no bench_* programs in {a.bin}: build first")
    results, failed = Results(), []
    for exe in exes:
        if a.reuse:
            results.add(exe, load(out, exe))
            continue
        print(f"running {exe} ...", file=sys.stderr, flush=True)
        json_path = os.path.join(out, exe + ".json")
        if os.path.exists(json_path):
            os.remove(json_path)
        with open(os.path.join(out, exe + ".txt"), "w") as log:
            code = subprocess.call([os.path.join(a.bin, exe), f"--benchmark_out={json_path}",
                                    "--benchmark_out_format=json"], stdout=log,
                                   stderr=subprocess.STDOUT)
        if code != 0:
            failed.append(f"{exe} exited with {code} (see {out}/{exe}.txt)")
        results.add(exe, load(out, exe))

    lines = ["| measure | project | peer or target | ratio | goal | met |",
             "|---|---|---|---|---|---|"]
    for what, ours, ref, ref_name, goal, ok in ROWS:
        (mine, mine_err), (theirs, theirs_err) = figure(ours, results), figure(ref, results)
        mine_text = mine[1] if mine else f"— ({mine_err})"
        theirs_text = f"{theirs[1]} ({ref_name})" if theirs else f"— ({theirs_err})"
        if mine and theirs and theirs[0] > 0:
            ratio = mine[0] / theirs[0]
            ratio_text = f"{ratio:.3g}"
            met = "—" if ok is None else "yes" if ok(ratio) else "NO"
        elif mine and theirs and theirs[0] == 0 and ok is not None:
            # Against a target of 0 the goal is read on the figure itself.
            ratio_text, met = "—", "yes" if ok(mine[0]) else "NO"
        else:
            ratio_text, met = "—", "n/a"
        lines.append(f"| {what} | {mine_text} | {theirs_text} | {ratio_text} | {goal} | {met} |")
    for key, e in results.by_name.items():
        if key not in results.used:
            lines.append(f"| {key} | {other_figure(e)} | — | — | — | — |")
    print("\n".join(lines))
    print("\nratio: the project's figure over the peer's (same run) or the target; time and memory"
          " lower is better, throughput higher")
    for f in failed:
        print(f"table.py: {f}", file=sys.stderr)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
