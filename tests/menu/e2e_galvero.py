#!/usr/bin/python3
"""galvero end to end: run in headless vgaterm on a small fixture pack; the screens it shows are
compared pixel for pixel with Pillow's decoding of the pictures, through their palettes.

usage: e2e_galvero.py VGATERM GALVERO
"""
import os
import random
import subprocess
import sys
import tempfile

from PIL import Image

NAMES = ["menu", "ansi", "gifs", "music", "vorn1", "vorn2", "vorn3", "vorn4", "vornd1",
         "vornd2"] + [f"ss-{i}" for i in range(1, 30)]


def make_pack(root):
    os.makedirs(f"{root}/menufile")
    rng = random.Random(7)
    for k, name in enumerate(NAMES):
        # The menu is narrower than the screen and of odd width: the rest stays black.
        w, h = (301, 180) if name == "menu" else (320, 200)
        img = Image.new("P", (w, h))
        img.putdata([((x // 16) * 5 + (y // 20) * 3 + k * 11 + (x * y) % 3) % 256
                     for y in range(h) for x in range(w)])
        img.putpalette([rng.randrange(256) for _ in range(768)])
        img.save(f"{root}/menufile/{name}.vrn", format="PCX")


def expected_screen(path):
    """What the screen shows for the picture: 6-bit DAC colours widened as the VGA does."""
    img = Image.open(path)
    img.load()
    pal = img.getpalette()
    w, h = img.size
    px = img.load()
    screen = Image.new("RGB", (320, 200))
    out = screen.load()
    for y in range(200):
        for x in range(320):
            # Outside the picture the mode set left colour 0.
            v = px[x, y] if x < w and y < h else 0
            rgb = [pal[3 * v + i] >> 2 for i in range(3)]
            out[x, y] = tuple((c << 2) | (c >> 4) for c in rgb)
    return screen, w


def compare(shot_path, picture_path, what):
    shot = Image.open(shot_path).convert("RGB")
    want, width = expected_screen(picture_path)
    assert shot.size == (320, 200), f"{what}: the shot is {shot.size}, not picture mode"
    a, b = shot.load(), want.load()
    wrong = []
    for y in range(200):
        for x in range(320):
            if width % 2 == 1 and x == width:
                continue  # the pad byte of an odd-width row
            if a[x, y] != b[x, y]:
                wrong.append((x, y, a[x, y], b[x, y]))
    if wrong:
        raise AssertionError(f"{what}: {len(wrong)} pixels differ, first {wrong[:3]}")


def run(vgaterm, galvero, cwd, script):
    with open(f"{cwd}/script.txt", "w") as f:
        f.write(script)
    return subprocess.run(
        [vgaterm, "--headless", "--timeout", "20", "--script", f"{cwd}/script.txt",
         "--text", f"{cwd}/end.txt", "--", galvero],
        cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)


def main():
    vgaterm, galvero = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    failures = []
    with tempfile.TemporaryDirectory() as root:
        make_pack(root)
        pics = f"{root}/menufile"
        # Opening: the first two pictures, ESC skips the third; the menu; 5; the closing's
        # first two pictures, ESC ends it. Each shot is taken a second or more away from the
        # picture's changes (3 s and 5 s each), so a slow machine still shoots the right one.
        result = run(vgaterm, galvero, root, """
mode 19 10
quiet 0.3 10
shot s-vorn1.png
wait 4
quiet 0.3 10
shot s-vorn2.png
key esc
wait 1
quiet 0.3 10
shot s-menu.png
key 5
wait 1
quiet 0.3 10
shot s-vorn4.png
wait 3
quiet 0.3 10
shot s-vornd1.png
key esc
""")
        if result.returncode != 0:
            failures.append(f"exit code {result.returncode}, not 0: {result.stderr.decode()}")
        for name in ["vorn1", "vorn2", "menu", "vorn4", "vornd1"]:
            try:
                compare(f"{root}/s-{name}.png", f"{pics}/{name}.vrn", name)
            except (AssertionError, OSError) as e:
                failures.append(str(e))

    with tempfile.TemporaryDirectory() as root:
        make_pack(root)
        os.remove(f"{root}/menufile/vorn1.vrn")
        result = run(vgaterm, galvero, root, "")
        text = open(f"{root}/end.txt", encoding="utf-8").read() if os.path.exists(
            f"{root}/end.txt") else ""
        if result.returncode != 2:
            failures.append(f"missing picture: exit code {result.returncode}, not 2")
        if "Runtime error 002 at " not in text:
            failures.append(f"missing picture: no runtime error line on the screen: {text!r}")
        # The error came in picture mode, which hides it: vgaterm copies it to stderr.
        if "Runtime error 002 at " not in result.stderr.decode():
            failures.append(f"missing picture: no runtime error line on stderr: {result.stderr!r}")

    for f in failures:
        print("FAIL:", f)
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
