#!/usr/bin/python3
"""Writes a small pack for the entries' end-to-end runs and the bad-input tests, and the programs
it runs as.

make_pack.py DIR PROGRAMS VORN_BINARY

Menu pictures are 320x200 PCX images (the .vrn layout) in one flat colour each. The art files
are numbered lines, so a text dump shows which part of the file a window holds. The pack's
programs are DOS programs (an MZ header is all doscmd looks at); PROGRAMS, the folder a test
names in DOSCMD_PROGRAMS, holds the native programs doscmd runs them as: recording stand-ins for
the viewer and the player (each writes its arguments, one a line, to args.txt in the directory
it ran in) and a copy of vorn.
"""
import os
import shutil
import stat
import sys

from PIL import Image

PICTURES = {
    "menu": (200, 40, 40), "ansi": (40, 200, 40), "gifs": (40, 40, 200),
    "music": (200, 200, 40), "vorn1": (90, 90, 90), "vorn2": (110, 110, 110),
    "vorn3": (130, 130, 130), "vorn4": (150, 150, 150), "vornd1": (170, 170, 170),
    "vornd2": (190, 190, 190),
}

RECORDER = """#!/bin/sh
# Stand-in for an outside program: records how it was started.
for a in "$@"; do printf '%s\\n' "$a"; done > args.txt
"""

DOS_PROGRAM = b"MZ" + bytes(30) + b"a DOS program of the test pack\r\n"


def picture(path, rgb):
    img = Image.new("P", (320, 200), 1)
    img.putpalette([0, 0, 0] + list(rgb) + [0, 0, 0] * 254)
    img.save(path, format="PCX")


def executable(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


def main():
    root, programs, vorn = sys.argv[1], sys.argv[2], sys.argv[3]
    for d in ("menufile", "ansi", "gifs", "music", "vornapp"):
        os.makedirs(os.path.join(root, d), exist_ok=True)
    for name, rgb in PICTURES.items():
        picture(os.path.join(root, "menufile", name + ".vrn"), rgb)
    # 40 lines: enough to scroll; the cursor keys move the window below line 1.
    for name in ("thistle.ans", "cobble.ans"):
        with open(os.path.join(root, "ansi", name), "wb") as f:
            tag = name[:3].upper()
            f.write(b"".join(b"\x1b[1;33m%s line %02d\x1b[0m\r\n" % (tag.encode(), n)
                             for n in range(1, 41)))
    for rel in ("gifs/2SHOW.EXE", "music/DMP.EXE", "vornapp/VORN.VRN"):
        with open(os.path.join(root, rel), "wb") as f:
            f.write(DOS_PROGRAM)
    with open(os.path.join(root, "vornuse.cfg"), "wb") as f:
        f.write(b"16\r\n22050\r\n")

    os.makedirs(programs, exist_ok=True)
    executable(os.path.join(programs, "2show"), RECORDER)
    executable(os.path.join(programs, "dmp"), RECORDER)
    # A copy, not a link: a test run by another user may not reach the build tree.
    shutil.copyfile(vorn, os.path.join(programs, "vorn"))
    os.chmod(os.path.join(programs, "vorn"), 0o755)


if __name__ == "__main__":
    main()
