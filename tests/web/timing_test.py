#!/usr/bin/python3
"""The opening's and the closing's pictures on the page last as galvero times them: 3 s each
for the opening, 3, 5 and 5 s for the closing, each within TOLERANCE.

A picture's time is from the display frame that first shows it whole to the one that shows the
first step of its fade, from the page's record of its screen's changes (test mode). Both ends
are held to a refresh of the PC (14.3 ms) and then to a frame of the display (16.7 ms at 60 Hz),
so the figure is off by up to about 30 ms either way on an idle machine; TOLERANCE allows for a
loaded one as well.

usage: timing_test.py SITE
"""
import os
import sys
import time

# The page's driver and helpers, which the benchmarks share.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from webpage import Page, need_site, serve

TOLERANCE = 0.1  # seconds, either way
OPENING = [3.0, 3.0, 3.0]
CLOSING = [3.0, 5.0, 5.0]
# A frame held at least this long is a picture shown, not a step of a fade.
HELD = 1.0


def held_frames(changes, after=0.0, until=None):
    """The frames of `changes` (the page's record) held at least HELD seconds from `after` on:
    (start, seconds, hash) each; the last one, still up, is left out unless `until` ends it."""
    held = []
    changes = [c for c in changes if c["t"] >= after * 1000]
    for this, following in zip(changes, changes[1:]):
        seconds = (following["t"] - this["t"]) / 1000
        if seconds >= HELD:
            held.append((this["t"] / 1000, seconds, this["hash"]))
    if until is not None and changes and until - changes[-1]["t"] / 1000 >= HELD:
        held.append((changes[-1]["t"] / 1000, None, changes[-1]["hash"]))
    return held


def check(what, frames, want):
    failed = []
    got = [s for _, s, _ in frames[:len(want)]]
    if len(got) < len(want):
        return [f"{what}: {len(got)} pictures held, not {len(want)}"]
    for n, (seconds, wanted) in enumerate(zip(got, want), 1):
        ok = abs(seconds - wanted) <= TOLERANCE
        print(f"{what} picture {n}: {seconds:.3f} s (want {wanted} s ± {TOLERANCE} s)")
        if not ok:
            failed.append(f"{what} picture {n} lasted {seconds:.3f} s, "
                          f"not {wanted} ± {TOLERANCE} s")
    if len({h for _, _, h in frames[:len(want)]}) != len(want):
        failed.append(f"{what}: the same picture twice")
    return failed


def main():
    site = sys.argv[1]
    need_site(site)
    failed = []
    with serve(site) as url, Page(url) as page:
        page.open("?test")
        # The opening runs its course to the main menu, which is then held.
        deadline = time.monotonic() + 30
        while True:
            changes, now = page.evaluate("[galvero.changes, performance.now()]")
            if len(held_frames(changes, until=now / 1000)) > len(OPENING):
                break
            if time.monotonic() > deadline:
                break
            time.sleep(0.2)
        opening = held_frames(changes)
        failed += check("opening", opening, OPENING)
        if len(opening) != len(OPENING):
            failed.append(f"opening: {len(opening)} frames held before the main menu, not "
                          f"{len(OPENING)}")
        pressed = page.evaluate("performance.now()") / 1000
        page.press("5")
        page.browser.wait_for("galvero.ended", 30)
        closing = held_frames(page.evaluate("galvero.changes"), after=pressed)
        failed += check("closing", closing, CLOSING)
        code = page.evaluate("galvero.code")
        if code != 0:
            failed.append(f"galvero ended with {code}")
        failed += page.failures()
    if failed:
        print("\n".join(failed), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
