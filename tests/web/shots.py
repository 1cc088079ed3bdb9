#!/usr/bin/python3
"""The page's shots for docs/shots/: the opening's first picture (before the first key, with the
full-screen button and the sound's note up) and the main menu after Esc, in Chromium (headless,
over the DevTools protocol, which lets sound start without a key, so its note is not up) and in
Firefox ESR (in kiosk mode under its own Xvfb, the key from xdotool), each at 960x720.

usage: shots.py SITE OUTDIR     writes web-{chromium,firefox}-960x720-{opening,menu}.png
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageGrab

# The page's driver and helpers, which the benchmarks share.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from webpage import Page, serve

WIDTH, HEIGHT = 960, 720


def chromium(url, out):
    with Page(url, WIDTH, HEIGHT) as page:
        page.open()
        page.quiet(0.5)
        page.browser.screenshot(os.path.join(out, "web-chromium-960x720-opening.png"))
        page.press("esc")
        page.quiet(1.0)
        page.browser.screenshot(os.path.join(out, "web-chromium-960x720-menu.png"))


def grab(display):
    return ImageGrab.grab(xdisplay=display).convert("RGB")


def wait_still(display, timeout=20.0, still=1.0):
    """The screen once it has held still for `still` seconds, and is not all black."""
    deadline = time.monotonic() + timeout
    last, since = None, time.monotonic()
    while time.monotonic() < deadline:
        shot = grab(display)
        if last is None or list(shot.getdata()) != list(last.getdata()):
            last, since = shot, time.monotonic()
        elif shot.getbbox() and time.monotonic() - since >= still:
            return shot
        time.sleep(0.1)
    raise TimeoutError("Firefox's screen did not settle")


def firefox(url, out):
    display = ":%d" % (90 + os.getpid() % 100)
    profile = tempfile.mkdtemp(prefix="web-shots-firefox-")
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", f"{WIDTH}x{HEIGHT}x24",
                             "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    env = dict(os.environ, DISPLAY=display, MOZ_ENABLE_WAYLAND="0")
    browser = None
    try:
        time.sleep(1)
        browser = subprocess.Popen(
            ["firefox-esr", "--no-remote", "--profile", profile, "--kiosk",
             f"--window-size={WIDTH},{HEIGHT}", url], env=env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--class",
                                 "firefox"], env=env, capture_output=True, text=True,
                                timeout=20).stdout.split()[0]
        # With no window manager the window keeps its first size: it is made the screen's.
        subprocess.run(["xdotool", "windowsize", "--sync", window, str(WIDTH), str(HEIGHT)],
                       env=env, check=True, timeout=20)
        wait_still(display).save(os.path.join(out, "web-firefox-960x720-opening.png"))
        subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", "Escape"], env=env,
                       check=True, timeout=20)
        time.sleep(1.5)
        wait_still(display).save(os.path.join(out, "web-firefox-960x720-menu.png"))
    finally:
        if browser is not None:
            browser.terminate()
            browser.wait(10)
        xvfb.terminate()
        xvfb.wait(10)
        shutil.rmtree(profile, ignore_errors=True)


def main():
    site, out = sys.argv[1:3]
    os.makedirs(out, exist_ok=True)
    with serve(site) as url:
        chromium(url, out)
        firefox(url, out)
    for name in sorted(os.listdir(out)):
        if name.startswith("web-") and name.endswith(".png"):
            with Image.open(os.path.join(out, name)) as shot:
                print(name, shot.size)
    return 0


if __name__ == "__main__":
    sys.exit(main())
