#!/usr/bin/python3
"""The IBM VGA ROM font's 256 glyphs as Pillow rasterises them, independently of vgaterm's
FreeType code and of its CP437 table: ImageFont at 16 pixels, drawn in mode "1" (no
anti-aliasing) into a 9x16 cell, the ascender line at the top.

usage: rom_raster.py FONT.ttf

Prints 256 lines, one a glyph in CP437 order: 16 rows as three-digit hex numbers, bit 8 the
leftmost pixel and bit 0 the ninth column.
"""
import sys

from PIL import Image, ImageDraw, ImageFont

# CP437 as the VGA's glyphs show it: the pictures of the control codes (IBM's own names for
# them), then Python's cp437 codec for 20h-FEh, with 7Fh the house; 0 is blank.
CONTROLS = "\u0020☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def character(b):
    if b < 0x20:
        return CONTROLS[b]
    if b == 0x7F:
        return "\u2302"
    return bytes([b]).decode("cp437")


def main():
    font = ImageFont.truetype(sys.argv[1], 16)
    for b in range(256):
        cell = Image.new("1", (9, 16), 0)
        draw = ImageDraw.Draw(cell)
        draw.fontmode = "1"
        draw.text((0, 0), character(b), font=font, fill=1)
        rows = []
        for y in range(16):
            bits = 0
            for x in range(9):
                if cell.getpixel((x, y)):
                    bits |= 1 << (8 - x)
            rows.append("%03x" % bits)
        print(" ".join(rows))


if __name__ == "__main__":
    main()
