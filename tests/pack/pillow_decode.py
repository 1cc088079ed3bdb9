"""Decodes pictures with Pillow, as an independent reader for the pack's encoders.

usage: pillow_decode.py pcx|gif IN OUT [IN OUT ...]
pcx: OUT holds width and height (16-bit little-endian), the 768-byte palette, then the pixels.
gif: the same for the file's first image as Pillow loads it (its colour indices).
"""
import struct
import sys

from PIL import Image


def main():
    kind, files = sys.argv[1], sys.argv[2:]
    for src, out in zip(files[0::2], files[1::2]):
        with open(src, "rb") as f:
            im = Image.open(f, formats=["PCX" if kind == "pcx" else "GIF"])
            im.load()
            if im.mode not in ("P", "L"):
                raise SystemExit(f"{src}: unexpected mode {im.mode}")
            palette = bytes(im.getpalette() or [])[:768].ljust(768, b"\0")
            with open(out, "wb") as o:
                o.write(struct.pack("<HH", *im.size))
                o.write(palette)
                o.write(im.tobytes())


main()
