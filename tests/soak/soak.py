#!/usr/bin/python3
"""Headless soak: galvero in a copy of the demo pack on `vgaterm --headless`.

First the main menu sits idle so the slide show runs for a long while, then the menu goes
through many round trips (art, gallery, music in turn), every one through the interpreter. The
pack's DOS programs run as recording stand-ins for the GIF viewer and the module player that end
at once (a programs folder of the run's own, named in DOSCMD_PROGRAMS).

Checked at the end: the resident memory (VmRSS) and open descriptors of galvero and vgaterm are
flat over each phase, no zombie was left unreaped, no process of the run outlives it, and the
pack and the run's private TMPDIR hold no scratch file.

usage: soak.py [--bin DIR] [--pack DIR] [--out DIR] [--slides S] [--trips N] [--pace]
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import time

STAND_IN = """#!/bin/sh
# Stand-in for an outside program: records how it was started, then ends at once.
printf '%s|%s|%s\\n' "$(basename "$PWD")" "$(basename "$0")" "$*" >> "$SOAK_LOG"
"""

# Memory may grow this much over a phase (allocator noise, lazily touched pages); a leak of a
# few hundred bytes a round trip over 1,000 of them goes past it.
RSS_SLACK_KB = 256

ART_FILES = ["thistle.ans", "cobble.ans"]
GALLERY_KEYS = "1234567890"
MUSIC_FILES = ["drift.mtm", "lodestar.s3m", "meadow1.s3m", "bramble.s3m", "cascade.mod",
               "ferrous.mod", "tundra.mod", "sorrel.s3m", "zephyr.s3m"]
GALLERY_FILES = ["nimbus.gif", "tarkos.gif", "willow.gif", "quarry.gif", "beacon.gif",
                 "harbor.gif", "gryphon.gif", "lantern.gif", "pilgrim.gif", "corsair.gif"]


def trip_keys(n):
    """The keys of round trip n, from the main menu back to it, and what the stand-ins record."""
    kind = n % 3
    i = n // 3
    if kind == 0:  # art: pick a file, scroll down and up, leave the viewer and the art menu
        return f"key 1 {1 + i % 2} down down up esc 3", None
    if kind == 1:  # gallery: one picture, then back
        k = i % 10
        return f"key 2 {GALLERY_KEYS[k]} e", f"gifs|2show|/v {GALLERY_FILES[k]}"
    k = i % 9  # music: one module, then back
    return f"key 3 {k + 1} e", f"music|dmp|-s44100 -c2 {MUSIC_FILES[k]}"


def write_script(path, marks, slides_s, trips, warmup):
    lines = ["mode 19 60", "key esc", "quiet 1 60", f"shot {marks}/menu.png",
             f"text {marks}/start.txt", "wait 2",
             # The menu stays idle: the slide show starts after its idle limit and runs on.
             f"wait {slides_s}", f"shot {marks}/slides.png", f"text {marks}/slides.txt", "wait 2"]
    for n in range(trips):
        if n == warmup:
            lines += ["quiet 0.5 60", f"text {marks}/trips-start.txt", "wait 2"]
        keys, _ = trip_keys(n)
        # Each trip's keys are typed ahead, as a user may; a short pause keeps the input queue
        # from holding more than a few trips.
        lines += [keys, "quiet 0.05 60"]
    lines += ["quiet 1 60", f"text {marks}/trips-end.txt", "wait 2", "key 5 esc"]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def read_stat(pid):
    """(comm, state, ppid) of a process, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            s = f.read()
    except OSError:
        return None
    comm = s[s.index("(") + 1:s.rindex(")")]
    rest = s[s.rindex(")") + 2:].split()
    return comm, rest[0], int(rest[1])


def all_procs():
    procs = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            st = read_stat(int(name))
            if st:
                procs[int(name)] = st
    return procs


def descendants(root, procs):
    out, todo = [], [root]
    while todo:
        p = todo.pop()
        kids = [pid for pid, (_, _, ppid) in procs.items() if ppid == p]
        out += kids
        todo += kids
    return out


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        m = re.search(r"^VmRSS:\s+(\d+) kB", f.read(), re.M)
    return int(m.group(1))


def fd_count(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def fd_list(pid):
    out = []
    for fd in sorted(os.listdir(f"/proc/{pid}/fd"), key=int):
        try:
            out.append(f"{fd}->{os.readlink(f'/proc/{pid}/fd/{fd}')}")
        except OSError:
            pass
    return out


def sample(vgaterm_pid):
    """Memory and descriptors of vgaterm and galvero, and the zombies in the tree."""
    procs = all_procs()
    tree = descendants(vgaterm_pid, procs)
    galvero = [p for p in tree if procs[p][0] == "galvero"]
    zombies = sorted(p for p in tree if procs[p][1] == "Z")
    s = {"t": time.monotonic(), "zombies": zombies, "tree": len(tree)}
    for name, pid in (("vgaterm", vgaterm_pid), ("galvero", galvero[0] if galvero else None)):
        if pid is None:
            s[name] = None
            continue
        try:
            s[name] = {"pid": pid, "rss_kb": rss_kb(pid), "fds": fd_count(pid),
                       "fd_list": fd_list(pid)}
        except OSError:
            s[name] = None
    return s


def fmt(s):
    parts = []
    for name in ("galvero", "vgaterm"):
        v = s[name]
        parts.append(f"{name} {v['rss_kb']} kB {v['fds']} fds" if v else f"{name} -")
    return ", ".join(parts)


def tree_listing(root):
    out = {}
    for d, _, files in os.walk(root):
        for f in files:
            p = os.path.join(d, f)
            out[os.path.relpath(p, root)] = os.path.getsize(p)
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_build = os.path.join(here, "..", "..", "build")
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bin", default=os.path.join(default_build, "bin"))
    ap.add_argument("--pack", default=os.path.join(default_build, "demo-pack"))
    ap.add_argument("--out", default=os.path.join(default_build, "soak"))
    ap.add_argument("--slides", type=float, default=600, help="seconds of slide show")
    ap.add_argument("--trips", type=int, default=1000, help="menu round trips")
    ap.add_argument("--pace", action="store_true", help="pace the screen at 70 Hz")
    a = ap.parse_args()

    binary = {n: os.path.abspath(os.path.join(a.bin, n))
              for n in ("vgaterm", "galvero", "doscmd", "vorn")}
    for n, p in binary.items():
        if not os.access(p, os.X_OK):
            sys.exit(f"soak: {p} is missing: build first")
    if not os.path.isfile(os.path.join(a.pack, "menufile", "menu.vrn")):
        sys.exit(f"soak: no demo pack in {a.pack}: build first")

    out = os.path.abspath(a.out)
    shutil.rmtree(out, ignore_errors=True)
    pack, marks, tmp, programs = (os.path.join(out, d)
                                  for d in ("pack", "marks", "tmp", "programs"))
    shutil.copytree(a.pack, pack)
    os.makedirs(marks)
    os.makedirs(tmp)
    os.makedirs(programs)
    log = os.path.join(out, "stand-ins.log")
    open(log, "w").close()
    for name in ("2show", "dmp"):
        with open(os.path.join(programs, name), "w") as f:
            f.write(STAND_IN)
        os.chmod(os.path.join(programs, name), 0o755)
    os.symlink(binary["vorn"], os.path.join(programs, "vorn"))
    before = tree_listing(pack)

    warmup = min(30, a.trips // 10)
    script = os.path.join(out, "script.txt")
    write_script(script, marks, a.slides, a.trips, warmup)

    token = f"soak-{os.getpid()}-{time.time_ns()}"
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(COMSPEC=binary["doscmd"], DOSCMD_PROGRAMS=programs, SOAK_LOG=log, TMPDIR=tmp,
               SOAK_RUN=token)
    cmd = [binary["vgaterm"], "--headless", "--timeout", "30", "--script", script,
           "--text", os.path.join(out, "last.txt")]
    if a.pace:
        cmd.append("--pace")
    cmd += ["--", binary["galvero"]]
    limit_s = a.slides + a.trips * 2 + 300
    print(f"soak: {a.slides:g} s of slide show, then {a.trips} round trips "
          f"(at most {limit_s / 60:.0f} min); samples in {out}/samples.tsv", flush=True)

    errors = []
    samples, marked, seen_zombies = [], {}, {}
    started = time.monotonic()
    err_path = os.path.join(out, "vgaterm.err")
    with open(err_path, "w") as err, open(os.path.join(out, "samples.tsv"), "w") as tsv:
        tsv.write("seconds\tmark\tgalvero_rss_kb\tgalvero_fds\tvgaterm_rss_kb\tvgaterm_fds\t"
                  "processes\tzombies\n")
        proc = subprocess.Popen(cmd, cwd=pack, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=err)
        next_sample = 0.0
        while proc.poll() is None:
            now = time.monotonic() - started
            if now > limit_s:
                errors.append(f"the run took longer than {limit_s:.0f} s: ended")
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                break
            mark = next((m for m in ("start", "slides", "trips-start", "trips-end")
                         if m not in marked and os.path.exists(f"{marks}/{m}.txt")), None)
            if mark or now >= next_sample:
                s = sample(proc.pid)
                s["mark"] = mark or ""
                if mark:
                    marked[mark] = s
                    print(f"soak: {now:6.0f} s  {mark:<11} {fmt(s)}", flush=True)
                samples.append(s)
                for z in s["zombies"]:
                    seen_zombies[z] = seen_zombies.get(z, 0) + 1
                row = [f"{now:.1f}", s["mark"]]
                for name in ("galvero", "vgaterm"):
                    v = s[name]
                    row += [str(v["rss_kb"]), str(v["fds"])] if v else ["-", "-"]
                row += [str(s["tree"]), ",".join(map(str, s["zombies"]))]
                tsv.write("\t".join(row) + "\n")
                tsv.flush()
                if not mark:
                    next_sample = now + 10
            time.sleep(0.1)
        code = proc.wait()
    elapsed = time.monotonic() - started

    if code != 0:
        errors.append(f"vgaterm ended with {code} (see {err_path})")
    missing = [m for m in ("start", "slides", "trips-start", "trips-end") if m not in marked]
    if missing:
        errors.append("the run never reached " + ", ".join(missing))

    # A child that ends is reaped within a moment; one seen in two samples ten seconds apart
    # was never waited for.
    lasting = sorted(z for z, n in seen_zombies.items() if n > 1)
    if lasting:
        errors.append(f"zombie processes left unreaped: {lasting}")
    # At a mark the menu waits for a key: every program it ran has ended and been waited for.
    for m, s in marked.items():
        if s["zombies"] or s["tree"] > 1:
            errors.append(f"at {m}: {s['tree'] - 1} processes besides galvero under vgaterm, "
                          f"zombies {s['zombies']}")

    def compare(first, last, phase):
        if first not in marked or last not in marked:
            return
        s0, s1 = marked[first], marked[last]
        for name in ("galvero", "vgaterm"):
            v0, v1 = s0[name], s1[name]
            if not v0 or not v1:
                errors.append(f"{phase}: {name} was not running at both samples")
                continue
            grew = v1["rss_kb"] - v0["rss_kb"]
            if grew > RSS_SLACK_KB:
                errors.append(f"{phase}: {name}'s resident memory grew by {grew} kB "
                              f"({v0['rss_kb']} -> {v1['rss_kb']} kB)")
            if v1["fds"] != v0["fds"]:
                extra = sorted(set(v1["fd_list"]) - set(v0["fd_list"]))
                errors.append(f"{phase}: {name}'s open descriptors went from {v0['fds']} to "
                              f"{v1['fds']} (new: {extra})")

    compare("start", "slides", "slide show")
    shots = [os.path.join(marks, n) for n in ("menu.png", "slides.png")]
    if all(os.path.exists(p) for p in shots):
        with open(shots[0], "rb") as f0, open(shots[1], "rb") as f1:
            if f0.read() == f1.read():
                errors.append("the slide show never started: the menu picture stayed up")
    compare("trips-start", "trips-end", "round trips")

    # Every gallery and music trip reached its stand-in, with the arguments the menu gives.
    with open(log) as f:
        got = f.read().splitlines()
    want = [r for r in (trip_keys(n)[1] for n in range(a.trips)) if r]
    if got != want:
        first = next((i for i, (g, w) in enumerate(zip(got, want)) if g != w), min(len(got), len(want)))
        errors.append(f"the stand-ins ran {len(got)} times, {len(want)} expected; first "
                      f"difference at run {first + 1}: "
                      f"{got[first] if first < len(got) else '-'} vs "
                      f"{want[first] if first < len(want) else '-'}")

    # Nothing of the run may outlive it.
    time.sleep(0.5)
    left = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open(f"/proc/{name}/environ", "rb") as f:
                    if token.encode() in f.read():
                        left.append(int(name))
            except OSError:
                pass
    if left:
        errors.append(f"processes of the run still running: {left}")

    after = tree_listing(pack)
    added = sorted(set(after) - set(before))
    changed = sorted(p for p in before if p in after and after[p] != before[p])
    gone = sorted(set(before) - set(after))
    if added or changed or gone:
        errors.append(f"the pack changed: added {added}, changed {changed}, gone {gone}")
    if os.listdir(tmp):
        errors.append(f"scratch files left in TMPDIR: {sorted(os.listdir(tmp))}")

    print(f"soak: {elapsed / 60:.1f} min, {len(samples)} samples, {len(got)} stand-in runs")
    for m in ("start", "slides", "trips-start", "trips-end"):
        if m in marked:
            print(f"soak: {m:<11} {fmt(marked[m])}")
    if errors:
        for e in errors:
            print(f"soak: FAIL: {e}")
        sys.exit(1)
    shutil.rmtree(pack)
    shutil.rmtree(tmp)
    shutil.rmtree(programs)
    print("soak: memory and descriptors flat, no zombies, no processes or scratch files left")


if __name__ == "__main__":
    main()
