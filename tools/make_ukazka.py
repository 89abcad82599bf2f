#!/usr/bin/python3
"""Makes resources/ukazka.jpg, the sample picture of the conversion settings dialog.

A 160 x 120 picture that shows what the thresholds, the negations and the four methods do. The
dialog shows its top-left 100 x 100 pixels, so that part holds a bit of everything:

  rows   0..59   a smiling face on a sky-to-sunset background (columns 0..59), eight patches of
                 the primary and secondary colours with black and white (60..99), and a colour
                 field whose red grows to the right and green downwards (100..159)
  rows  60..95   a red, a green and a blue ramp, 12 rows each, 0 at the left to 255 at the right
  rows  96..107  the hue circle at full saturation
  rows 108..119  a grey ramp

The pixels are computed here (no modules beyond the standard library), written as PPM and
compressed by ImageMagick's convert at quality 92 with full-resolution colour.

    tools/make_ukazka.py [OUTPUT]      (default: resources/ukazka.jpg)
"""
import colorsys
import math
import os
import subprocess
import sys
import tempfile

W, H = 160, 120


def ramp(x):
    return round(x * 255 / (W - 1))


def face(x, y):
    # Background: sky blue at the top to a warm orange at the bottom.
    t = y / 59
    background = (round(90 + 160 * t), round(170 - 30 * t), round(235 - 175 * t))
    cx, cy, r = 30, 30, 25
    d = math.hypot(x - cx, y - cy)
    if d > r + 1.5:
        return background
    if d > r - 1.5:
        return (60, 40, 0)  # outline
    for ex in (21, 39):  # eyes
        if math.hypot(x - ex, y - 23) <= 3.5:
            return (20, 20, 90)
    # Smile: a band of the circle of radius 14 around (30, 28), lower part only.
    m = math.hypot(x - cx, y - 28)
    if y > 32 and 12 <= m <= 15.5:
        return (200, 20, 40)
    if math.hypot(x - 19, y - 33) <= 3.5 or math.hypot(x - 41, y - 33) <= 3.5:
        return (255, 150, 110)  # cheeks
    return (255, 215, 0)


PATCHES = [  # two columns of four, 20 x 15 each
    [(255, 0, 0), (0, 255, 255)],
    [(0, 255, 0), (255, 0, 255)],
    [(0, 0, 255), (255, 255, 0)],
    [(0, 0, 0), (255, 255, 255)],
]


def pixel(x, y):
    if y < 60:
        if x < 60:
            return face(x, y)
        if x < 100:
            return PATCHES[y // 15][(x - 60) // 20]
        return (round((x - 100) * 255 / 59), round(y * 255 / 59), 128)
    if y < 96:
        v = ramp(x)
        return [(v, 0, 0), (0, v, 0), (0, 0, v)][(y - 60) // 12]
    if y < 108:
        r, g, b = colorsys.hsv_to_rgb(x / W, 1.0, 1.0)
        return (round(r * 255), round(g * 255), round(b * 255))
    v = ramp(x)
    return (v, v, v)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources", "ukazka.jpg")
    data = bytearray(b"P6\n%d %d\n255\n" % (W, H))
    for y in range(H):
        for x in range(W):
            data.extend(pixel(x, y))
    with tempfile.TemporaryDirectory() as work:
        ppm = os.path.join(work, "ukazka.ppm")
        with open(ppm, "wb") as f:
            f.write(data)
        subprocess.run(["convert", ppm, "-strip", "-sampling-factor", "1x1", "-quality", "92", "jpg:" + output],
                       check=True)


if __name__ == "__main__":
    main()
