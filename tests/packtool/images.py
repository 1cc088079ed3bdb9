"""Images for galvero-pack's tests, written by Pillow, an encoder of its own.

images.py fixtures DIR    the pictures check judges, in DIR: pcx8.pcx (320x200, 8 bits a pixel
                          with a palette: a good one), pcx8-640x480.pcx, pcx8-160x100.pcx,
                          pcx8-noise.pcx (320x200, longer than 65,000 bytes), pcx24.pcx
                          (320x200 in 24 bits) and png.png (320x200)
images.py convert IN OUT...  the image IN saved as each OUT, in the format its ending names
"""
import random
import sys

from PIL import Image


def paletted(width, height):
    """Diagonal bands through every colour, so runs of all lengths and colours from 192 up."""
    im = Image.new("P", (width, height))
    im.putdata([((x // 3 + y) % 256) for y in range(height) for x in range(width)])
    im.putpalette([(i * 7 + c * 85) % 256 for i in range(256) for c in range(3)])
    return im


def fixtures(folder):
    paletted(320, 200).save(f"{folder}/pcx8.pcx")
    paletted(640, 480).save(f"{folder}/pcx8-640x480.pcx")
    paletted(160, 100).save(f"{folder}/pcx8-160x100.pcx")
    noise = paletted(320, 200)
    rand = random.Random(1)
    noise.putdata([rand.randrange(256) for _ in range(320 * 200)])
    noise.save(f"{folder}/pcx8-noise.pcx")
    paletted(320, 200).convert("RGB").save(f"{folder}/pcx24.pcx")
    paletted(320, 200).convert("RGB").save(f"{folder}/png.png")


def convert(source, outputs):
    im = Image.open(source).convert("RGB")
    for out in outputs:
        if out.endswith(".gif"):
            im.convert("P", palette=Image.Palette.ADAPTIVE, colors=256).save(out)
        elif out.endswith(".jpg"):
            im.save(out, quality=95)
        else:
            im.save(out)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "fixtures":
        fixtures(sys.argv[2])
    elif len(sys.argv) >= 4 and sys.argv[1] == "convert":
        convert(sys.argv[2], sys.argv[3:])
    else:
        sys.exit(__doc__)
