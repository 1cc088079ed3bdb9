#!/usr/bin/python3
"""Writes .vrn test pictures with Pillow's PCX encoder and Pillow's own decoding of each.

For every picture NAME in OUTDIR: NAME.vrn (the file), NAME.pix (the pixels Pillow decodes,
width*height bytes, row after row), NAME.pal (the 768-byte palette Pillow reads back) and
NAME.size (width and height as text).
"""
import random
import sys

from PIL import Image


def palette(rng, colours):
    pal = []
    for _ in range(colours):
        pal += [rng.randrange(256), rng.randrange(256), rng.randrange(256)]
    return pal + [0] * (768 - len(pal))


def noise(rng, w, h, colours):
    # Photo-like: short runs of random colours. Pure noise would not fit the 65,000 bytes that
    # are read of a file once a quarter of its pixels need two bytes.
    img = Image.new("P", (w, h))
    px = []
    while len(px) < w * h:
        px += [rng.randrange(colours)] * rng.choice((1, 2, 2, 3, 4))
    img.putdata(px[: w * h])
    img.putpalette(palette(rng, 256))
    return img


def flat(rng, w, h):
    # A menu-like picture: a few large areas of flat colour and some bands.
    img = Image.new("P", (w, h))
    px = []
    for y in range(h):
        for x in range(w):
            if y < 40:
                px.append(200)
            elif x < 100:
                px.append(3 + (y // 25))
            else:
                px.append(250 if (x // 37) % 2 else 17)
    img.putdata(px)
    img.putpalette(palette(rng, 256))
    return img


def write(outdir, name, img):
    path = f"{outdir}/{name}.vrn"
    img.save(path, format="PCX")
    back = Image.open(path)
    back.load()
    assert back.mode == "P", back.mode
    pal = back.getpalette() or []
    pal = (pal + [0] * 768)[:768]
    with open(f"{outdir}/{name}.pix", "wb") as f:
        f.write(back.tobytes())
    with open(f"{outdir}/{name}.pal", "wb") as f:
        f.write(bytes(pal))
    with open(f"{outdir}/{name}.size", "w") as f:
        f.write(f"{back.size[0]} {back.size[1]}\n")


def main():
    outdir = sys.argv[1]
    rng = random.Random(1994)
    write(outdir, "noise", noise(rng, 320, 200, 250))
    write(outdir, "flat", flat(rng, 320, 200))
    write(outdir, "odd", noise(rng, 319, 200, 256))
    write(outdir, "small", noise(rng, 101, 57, 256))
    write(outdir, "tall", noise(rng, 8, 200, 40))


if __name__ == "__main__":
    main()
