#!/usr/bin/python3
"""The demo pack's every-entry walk on the page: the opening's pictures, every entry of the main
menu and the closing's, and at each point the page's screen (the canvas averaged to the screen's
own size) equals what native headless vgaterm shows at the same point of the same walk.

usage: walk_test.py VGATERM GALVERO DEMO_PACK SITE

It skips (exit 77) when SITE has no web build or there is no Chromium.
"""
import contextlib
import os
import shutil
import sys
import tempfile
import threading
import time

from PIL import Image

# The page's driver and helpers, which the benchmarks share.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from webpage import Page, need_site, run_headless, serve, wait_for_screen

# Each point: its name, the keys that lead to it, how the native script waits for it, and the
# screen's rows to leave out.
PICTURE = "wait 0.5\nquiet 0.5 10\n"
TEXT = "mode 3 10\nquiet 0.5 10\n"
# The player's rows that change as it plays, left out of its point: its position and time (rows
# 6 and 7) and its level meters (rows 9 to 11), 16 pixel rows a text row.
LIVE = [(5 * 16, 7 * 16), (8 * 16, 11 * 16)]
WALK = [
    ("opening-1", [], "mode 19 10\nquiet 0.3 10\n"),
    ("opening-2", [], "wait 3\nmode 19 10\nquiet 0.3 10\n"),
    ("opening-3", [], "wait 3\nmode 19 10\nquiet 0.3 10\n"),
    ("main-menu", ["esc"], "wait 1\nquiet 0.5 10\n"),
    # 1: the art menu, the art file's window, ten lines down, back to the main menu with 3.
    ("art-menu", ["1"], PICTURE),
    ("art-window", ["1"], TEXT),
    ("art-down", ["down"] * 10, "quiet 0.5 10\n"),
    ("art-menu-again", ["esc"], "mode 19 10\nquiet 0.5 10\n"),
    ("main-menu-from-art", ["3"], PICTURE),
    # 2: the gallery, its first picture in the viewer, back to the gallery and the main menu.
    ("gallery-menu", ["2"], PICTURE),
    ("gallery-picture", ["1"], "wait 1\nquiet 0.5 10\n"),
    ("gallery-menu-again", ["space"], PICTURE),
    ("main-menu-from-gallery", ["e"], PICTURE),
    # 3: the music menu, its second module in the player for a second, back with Esc and E.
    ("music-menu", ["3"], PICTURE),
    ("player", ["2"], "mode 3 10\nwait 1\n", LIVE),
    ("music-menu-again", ["esc"], "mode 19 10\nquiet 0.5 10\n"),
    ("main-menu-from-music", ["e"], PICTURE),
    # 4: the info viewer's pages; the key that ends the last is the main menu's 5.
    ("info-page-1", ["4"], TEXT),
    ("info-page-2", ["space"], "quiet 0.3 10\n"),
    ("info-page-3", ["space"], "quiet 0.3 10\n"),
    ("info-page-4", ["space"], "quiet 0.3 10\n"),
    ("info-page-5", ["space"], "quiet 0.3 10\n"),
    ("info-page-6", ["space"], "quiet 0.3 10\n"),
    # 5: the closing's pictures; galvero ends after the last.
    ("closing-1", ["5"], "mode 19 10\nquiet 0.3 10\n"),
    ("closing-2", [], "wait 3\nmode 19 10\nquiet 0.3 10\n"),
    ("closing-3", [], "wait 5\nmode 19 10\nquiet 0.3 10\n"),
]


def native_shots(vgaterm, galvero, pack, out, walk):
    """The walk on native headless vgaterm: each point's shot in `out`; None, or what failed."""
    script = ""
    for name, keys, wait, *_ in walk:
        if keys:
            script += "key " + " ".join(keys) + "\n"
        script += wait + f"shot {os.path.join(out, name + '.png')}\n"
    r = run_headless(vgaterm, [galvero], script, cwd=pack, unset=["COMSPEC"])
    if r.returncode != 0:
        return f"native walk: vgaterm exited with {r.returncode}\n{r.stderr}"
    return None


def native_shot(path, native):
    """The native walk's shot at `path` once it is saved (the walk runs beside the page's); None
    when the native walk ended without it."""
    while True:
        done = not native.is_alive()
        try:
            with Image.open(path) as shot:
                return shot.convert("RGB")
        except (OSError, SyntaxError):
            if done:
                return None
        time.sleep(0.1)


def walk_against_native(vgaterm, galvero, pack, url, scratch, walk=WALK, page=None):
    """Walks `walk` on native headless vgaterm in a copy of `pack` and on the page at `url` (in
    `page`, or a page of its own) at once, comparing each point's screens: what failed (empty
    when nothing did). The shots go to `scratch`."""
    native = os.path.join(scratch, "native")
    os.makedirs(native)
    copy = os.path.join(scratch, "pack")
    shutil.copytree(pack, copy)
    failed = []
    thread = threading.Thread(
        target=lambda: failed.append(native_shots(vgaterm, galvero, copy, native, walk)))
    thread.start()
    with contextlib.ExitStack() as stack:
        if page is None:
            page = stack.enter_context(Page(url))
        page.open("?test")
        started = time.monotonic()
        for name, keys, _, *leave_out in walk:
            if keys:
                # The cursor's blinking is a change too: text is never quiet for long.
                page.quiet(0.3, timeout=1)
                page.press(*keys)
            shot = native_shot(os.path.join(native, name + ".png"), thread)
            if shot is None:
                break
            wrong = wait_for_screen(page, shot, 10, out=scratch, name=name,
                                    leave_out=leave_out[0] if leave_out else ())
            w, h = shot.size
            if wrong:
                failed.append(f"{name}: {wrong} of {w * h} pixels differ from native vgaterm's "
                              f"{w}x{h}")
                break  # the walk is lost from here on
            print(f"{time.monotonic() - started:6.1f} s {name}: the page's {w}x{h} screen is "
                  "vgaterm's", flush=True)
        if not failed:
            page.browser.wait_for("galvero.ended", 15)
            code = page.evaluate("galvero.code")
            if code != 0:
                failed.append(f"galvero ended with {code} on the page")
        failed += page.failures()
    thread.join()
    return [f for f in failed if f]


def report(failed, scratch):
    """1 with the failures said and the scratch folder kept elsewhere, else 0."""
    if not failed:
        return 0
    kept = tempfile.mkdtemp(prefix="web-walk-failed-")
    shutil.copytree(scratch, kept, dirs_exist_ok=True)
    print("\n".join(failed) + f"\n(the shots are in {kept})", file=sys.stderr)
    return 1


def main():
    vgaterm, galvero, demo_pack, site = sys.argv[1:5]
    need_site(site)
    scratch = tempfile.mkdtemp(prefix="web-walk-")
    try:
        with serve(site) as url:
            return report(walk_against_native(vgaterm, galvero, demo_pack, url, scratch), scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
