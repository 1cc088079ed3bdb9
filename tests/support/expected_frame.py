"""Pillow's view of a GIF's first shown frame, fitted to 320x200 as the viewer fits it.

usage: expected_frame.py FILE.gif OUT.rgb [N]
Writes 320x200 RGB bytes of shown frame N (default 0). The first shown frame is the composite of
the images up to the first one that asks for a pause (or the last image); in an animation every
image is a frame of its own; transparent pixels show the background colour;
the picture is scaled by nearest neighbour to the shape it has on a 4:3 monitor and centred on
the background colour.
"""
import math
import sys
from fractions import Fraction

from PIL import GifImagePlugin, Image

GifImagePlugin.LOADING_STRATEGY = GifImagePlugin.LoadingStrategy.RGB_ALWAYS
W, H = 320, 200


def fit(w, h):
    """The 4:3 monitor shows the 320x200 screen, so a screen pixel is (4/320) by (3/200) of it:
    a GIF's square pixel, one unit of height, is 5/6 of a screen pixel wide. At most its own
    height, at most the screen; a 320x200 picture is the mode's own."""
    if (w, h) == (W, H):
        return 0, 0, W, H
    pixel_w = Fraction(3, 200) / Fraction(4, 320)  # a screen pixel's height over its width
    shown_w, shown_h = w * pixel_w, Fraction(h)
    scale = min(Fraction(1), W / shown_w, H / shown_h)
    fw, fh = (max(1, math.floor(v * scale + Fraction(1, 2))) for v in (shown_w, shown_h))
    return (W - fw) // 2, (H - fh) // 2, fw, fh


def main():
    src, out = sys.argv[1], sys.argv[2]
    shown_frame = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    im = Image.open(src)
    background = (0, 0, 0)
    pal = im.global_palette.palette if getattr(im, "global_palette", None) else None
    if pal:
        bg = im.info.get("background", 0)
        if 3 * bg + 2 < len(pal):
            background = tuple(pal[3 * bg:3 * bg + 3])
    if shown_frame > 0:
        im.seek(shown_frame)
    else:
        for i in range(im.n_frames):
            im.seek(i)
            if im.info.get("duration", 0) > 0:
                break
    frame = im.convert("RGBA")
    canvas = Image.new("RGBA", im.size, background + (255,))
    canvas.alpha_composite(frame)
    canvas = canvas.convert("RGB")
    x0, y0, fw, fh = fit(*im.size)
    shown = Image.new("RGB", (W, H), background)
    sw, sh = im.size
    px = canvas.load()
    dst = shown.load()
    for y in range(fh):
        sy = (2 * y + 1) * sh // (2 * fh)
        for x in range(fw):
            dst[x0 + x, y0 + y] = px[(2 * x + 1) * sw // (2 * fw), sy]
    with open(out, "wb") as f:
        f.write(shown.tobytes())


main()
