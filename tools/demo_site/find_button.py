#!/usr/bin/python3
"""Finds a flat push button of one colour in a screenshot, for the demo's unattended run.

usage: find_button.py SCREENSHOT X Y WIDTH HEIGHT COLOUR [MIN_ROW_FRACTION]

Looks inside the given rectangle for the first band of rows in which at least MIN_ROW_FRACTION
(default 0.6) of the pixels have COLOUR (#rrggbb, each channel within 8), and prints the centre of
that band's matching pixels as "X Y" in screen coordinates. Exits 1 when there is none. Demanding
wide rows keeps the search off pictures (the mascot) that hold a few pixels of the same colour."""

import sys

from PIL import Image

TOLERANCE = 8


def main():
    if len(sys.argv) not in (7, 8):
        sys.exit(__doc__)
    shot, (x0, y0, width, height) = sys.argv[1], map(int, sys.argv[2:6])
    target = tuple(int(sys.argv[6].lstrip("#")[i:i + 2], 16) for i in (0, 2, 4))
    fraction = float(sys.argv[7]) if len(sys.argv) == 8 else 0.6

    picture = Image.open(shot).convert("RGB")
    x0, y0 = max(0, x0), max(0, y0)
    x1, y1 = min(picture.width, x0 + width), min(picture.height, y0 + height)
    pixels = picture.load()

    band = []  # (y, first x, last x) of matching rows, one band only
    for y in range(y0, y1):
        xs = [x for x in range(x0, x1) if all(abs(c - t) <= TOLERANCE for c, t in zip(pixels[x, y], target))]
        if len(xs) >= fraction * (x1 - x0):
            band.append((y, xs[0], xs[-1]))
        elif band:
            break
    if len(band) < 4:
        sys.exit(1)
    left = min(row[1] for row in band)
    right = max(row[2] for row in band)
    print((left + right) // 2, (band[0][0] + band[-1][0]) // 2)


if __name__ == "__main__":
    main()
