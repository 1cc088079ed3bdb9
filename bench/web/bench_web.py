#!/usr/bin/python3
"""The page's figures, as one benchmark of ./run bench (bench/table.py reads its JSON, in
Google Benchmark's form):
  BM_SiteCode             the site's code without the pack (HTML, CSS, JavaScript, WebAssembly):
                          bytes and bytes after gzip -9, in kB
  BM_FirstPicture         navigation to the first opening picture on the canvas, on loopback,
                          the cache off: median and worst of 10, ms
  BM_Kernel/NAME/wasm     the page's hot code (kernels.cpp) in WebAssembly in Chromium, and
  BM_Kernel/NAME/native   the same code native, in the same run: ns a round
  BM_IdleCpu              the page at the main menu: CPU of all of Chromium's processes over
                          10 s, % of a core
  BM_KeyToCanvas          a key (the art viewer's Down and Up, each scrolling the window) to
                          the canvas drawn with its change: median and worst of 100, ms

usage: bench_web.py --site SITE --web-kernels DIR --kernels NATIVE [--benchmark_out=FILE]
"""
import argparse
import gzip
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "support"))
from webpage import Page, serve  # noqa: E402

RUNS = 10
KEYS = 100
IDLE_SECONDS = 10.0
CODE = (".html", ".css", ".js", ".wasm")


def entry(name, real_ns=0.0, **counters):
    return {"name": name, "run_type": "iteration", "iterations": 1, "real_time": real_ns,
            "cpu_time": real_ns, "time_unit": "ns", **counters}


def failed(name, message):
    return {"name": name, "run_type": "iteration", "error_occurred": True,
            "error_message": message}


def site_code(site):
    raw = packed = 0
    for name in sorted(os.listdir(site)):
        path = os.path.join(site, name)
        if os.path.isfile(path) and name.endswith(CODE):
            with open(path, "rb") as f:
                data = f.read()
            raw += len(data)
            packed += len(gzip.compress(data, 9))
    return [entry("BM_SiteCode", bytes_kb=raw / 1024, gzip_kb=packed / 1024)]


def first_picture(site):
    """ms from navigation start to the first frame then held a second (the opening's first
    picture, whole), each a load with the cache off."""
    times = []
    with serve(site) as url, Page(url) as page:
        page.browser.call("Network.enable")
        page.browser.call("Network.setCacheDisabled", cacheDisabled=True)
        for _ in range(RUNS):
            page.browser.navigate("about:blank")
            time.sleep(0.2)
            page.browser.navigate(url + "?test")
            page.browser.wait_for("window.galvero !== undefined && galvero.changes !== undefined"
                                  " && galvero.changes.some((c, i, all) => c.width === 320 && "
                                  "(all[i + 1]?.t ?? performance.now()) - c.t > 1000)", 30)
            t = page.evaluate("galvero.changes.find((c, i, all) => c.width === 320 && "
                              "(all[i + 1]?.t ?? performance.now()) - c.t > 1000).t")
            times.append(t)
    return [entry("BM_FirstPicture", statistics.median(times) * 1e6,
                  median_ms=statistics.median(times), worst_ms=max(times))]


def native_kernels(program):
    out = subprocess.run([program], capture_output=True, text=True, timeout=120, check=True)
    return {line.split()[1]: float(line.split()[2]) for line in out.stdout.splitlines()
            if line.startswith("kernel ")}


def wasm_kernels(folder):
    with serve(folder) as url, Page(url) as page:
        page.browser.navigate(url + "kernels.html")
        deadline = time.monotonic() + 120
        while True:
            lines = [m.split(" ", 1)[1] for m in page.browser.console_messages()
                     if m.startswith("log: ")]
            if "kernels done" in lines:
                break
            if time.monotonic() > deadline or page.failures() or any(
                    line.startswith("kernels:") for line in lines):
                raise RuntimeError("the kernels did not finish in Chromium: "
                                   + "; ".join(page.failures() + lines))
            time.sleep(0.2)
            page.browser.evaluate("1")  # takes in the console's events
    return {line.split()[1]: float(line.split()[2]) for line in lines if line.startswith("kernel ")}


def kernels(folder, program):
    results = []
    native = native_kernels(program)
    wasm = wasm_kernels(folder)
    for name, ns in native.items():
        results.append(entry(f"BM_Kernel/{name}/native", ns))
        if name in wasm:
            results.append(entry(f"BM_Kernel/{name}/wasm", wasm[name]))
        else:
            results.append(failed(f"BM_Kernel/{name}/wasm", "not run in Chromium"))
    return results


def process_tree(pid):
    """`pid` and its descendants."""
    children = {}
    for p in os.listdir("/proc"):
        if p.isdigit():
            try:
                with open(f"/proc/{p}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                children.setdefault(int(fields[1]), []).append(int(p))
            except OSError:
                pass
    tree, todo = [], [pid]
    while todo:
        p = todo.pop()
        tree.append(p)
        todo.extend(children.get(p, []))
    return tree


def cpu_seconds(pids):
    total = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except OSError:
            pass
    return total / os.sysconf("SC_CLK_TCK")


def idle_and_keys(site):
    with serve(site) as url, Page(url) as page:
        page.open("?test")
        page.press("esc")
        page.quiet(2.0, timeout=15)
        # Within the menu's 20 s before its slide show.
        pids = process_tree(page.browser.proc.pid)
        draws = page.draws()
        before, start = cpu_seconds(pids), time.monotonic()
        time.sleep(IDLE_SECONDS)
        pids = process_tree(page.browser.proc.pid)
        used, took = cpu_seconds(pids) - before, time.monotonic() - start
        if page.draws() != draws:
            idle = failed("BM_IdleCpu", "the page drew while it should have been idle")
        else:
            idle = entry("BM_IdleCpu", cpu_percent=100 * used / took, processes=len(pids))

        # The art viewer's window: Down scrolls it a line, Up back.
        page.press("1")
        page.quiet(0.5)
        page.press("1")
        page.quiet(0.3, timeout=2)
        page.evaluate("""(() => {
          const g = galvero;
          g.keyTimes = [];
          let pressed = null, seen = g.changes.length;
          addEventListener('keydown', (e) => { pressed = e.timeStamp; }, true);
          const draw = g.pc.onDraw;
          g.pc.onDraw = () => {
            draw();
            if (pressed !== null && g.changes.length > seen) {
              g.keyTimes.push(performance.now() - pressed);
              pressed = null;
            }
            seen = g.changes.length;
          };
        })()""")
        for n in range(KEYS):
            page.press("down" if n % 2 == 0 else "up")
            page.browser.wait_for(f"galvero.keyTimes.length > {n}", 5)
            time.sleep(0.03 + 0.011 * (n % 7))  # at another phase of the display's frames
        times = page.evaluate("galvero.keyTimes")
        keys = entry("BM_KeyToCanvas", statistics.median(times) * 1e6,
                     median_ms=statistics.median(times), worst_ms=max(times))
        return [idle, keys]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--site", required=True)
    ap.add_argument("--web-kernels", required=True)
    ap.add_argument("--kernels", required=True)
    ap.add_argument("--benchmark_out")
    ap.add_argument("--benchmark_out_format", default="json")
    a = ap.parse_args()

    results = []
    have_site = os.path.isfile(os.path.join(a.site, "index.html"))
    steps = [("BM_SiteCode", lambda: site_code(a.site)),
             ("BM_FirstPicture", lambda: first_picture(a.site)),
             ("BM_Kernel", lambda: kernels(a.web_kernels, a.kernels)),
             ("BM_IdleCpu", lambda: idle_and_keys(a.site))]
    for name, step in steps:
        if not have_site:
            results.append(failed(name, f"no web site at {a.site} (./run web build)"))
            continue
        if name == "BM_Kernel" and not os.path.isfile(os.path.join(a.web_kernels, "kernels.js")):
            results.append(failed(name, f"no {a.web_kernels}/kernels.js (./run web build)"))
            continue
        try:
            got = step()
        except Exception as e:  # one figure lost, the others still measured
            got = [failed(name, f"{type(e).__name__}: {e}")]
        for r in got:
            print(json.dumps(r), flush=True)
        results += got
    if a.benchmark_out:
        with open(a.benchmark_out, "w") as f:
            json.dump({"benchmarks": results}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
