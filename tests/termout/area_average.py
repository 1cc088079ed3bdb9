#!/usr/bin/python3
"""A picture's area average at W x H pixels, by Pillow, as raw 8-bit RGB: each pixel the mean of
the picture's pixels it covers, weighted by how much of each it covers.

usage: area_average.py PICTURE W H OUT

Pillow's BOX filter counts a pixel whole or not at all, by where its centre falls. So the picture
is first enlarged without smoothing, W times as wide (then H times as high), where every output
pixel covers whole pixels only, and reduced by the picture's width (then height): exact, a
channel at a time in floating point, rounded once at the end."""
import sys

from PIL import Image


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    src, w, h, dst = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    picture = Image.open(src).convert("RGB")
    sw, sh = picture.size
    bands = []
    for band in picture.split():
        f = band.convert("F")
        f = f.resize((sw * w, sh), Image.NEAREST).reduce((sw, 1))
        f = f.resize((w, sh * h), Image.NEAREST).reduce((1, sh))
        bands.append(list(f.getdata()))
    out = bytearray()
    for i in range(w * h):
        out += bytes(min(255, int(b[i] + 0.5)) for b in bands)
    with open(dst, "wb") as f:
        f.write(out)


main()
