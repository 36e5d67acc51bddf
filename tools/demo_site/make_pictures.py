#!/usr/bin/python3
"""Draws the demo site's news pictures into a folder: falaises.png (with a white frame, which the
launcher trims), vol.png (with a transparent margin), forge.jpg (the cards ask for forge.png, which
the site lacks on purpose) and saisons.jpg. Everything is drawn from code, with a fixed seed."""

import math
import random
import sys
from pathlib import Path

from PIL import Image, ImageDraw, ImageFilter

WIDTH, HEIGHT = 1200, 600


def vertical_gradient(size, top, bottom):
    width, height = size
    picture = Image.new("RGB", size)
    draw = ImageDraw.Draw(picture)
    for y in range(height):
        t = y / max(1, height - 1)
        colour = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
        draw.line([(0, y), (width, y)], fill=colour)
    return picture


def ridge(rng, base, roughness, width=WIDTH, step=40):
    points, y = [], base
    for x in range(0, width + step, step):
        y = min(HEIGHT - 20, max(60, y + rng.randint(-roughness, roughness)))
        points.append((x, y))
    return points + [(width, HEIGHT), (0, HEIGHT)]


def kestrel(draw, cx, cy, span, colour):
    """A gliding kestrel seen from below: body, swept wings and a fanned tail."""
    s = span / 2
    draw.polygon([(cx - s, cy - s * 0.18), (cx - s * 0.35, cy - s * 0.05), (cx, cy + s * 0.05),
                  (cx + s * 0.35, cy - s * 0.05), (cx + s, cy - s * 0.18), (cx + s * 0.3, cy + s * 0.12),
                  (cx, cy + s * 0.2), (cx - s * 0.3, cy + s * 0.12)], fill=colour)
    draw.polygon([(cx - s * 0.08, cy + s * 0.15), (cx + s * 0.08, cy + s * 0.15), (cx + s * 0.14, cy + s * 0.5),
                  (cx - s * 0.14, cy + s * 0.5)], fill=colour)
    draw.ellipse([cx - s * 0.07, cy - s * 0.2, cx + s * 0.07, cy - s * 0.02], fill=colour)


def cliffs(rng):
    picture = vertical_gradient((WIDTH, HEIGHT), (120, 180, 235), (250, 214, 170))
    draw = ImageDraw.Draw(picture)
    for base, colour in [(260, (116, 122, 150)), (340, (82, 88, 120)), (430, (52, 60, 92)), (520, (30, 38, 64))]:
        draw.polygon(ridge(rng, base, 35), fill=colour)
    for _ in range(5):
        kestrel(draw, rng.randint(150, 1050), rng.randint(80, 220), rng.randint(40, 90), (40, 34, 40))
    # A white frame like a screenshot pasted on a page: the launcher cuts it off.
    framed = Image.new("RGB", (WIDTH + 80, HEIGHT + 80), "white")
    framed.paste(picture, (40, 40))
    return framed


def gliding(rng):
    sky = vertical_gradient((WIDTH, HEIGHT), (255, 140, 80), (60, 30, 90)).convert("RGBA")
    draw = ImageDraw.Draw(sky)
    draw.ellipse([820, 330, 1020, 530], fill=(255, 214, 120, 255))
    for i in range(12):
        y = 120 + i * 34
        draw.arc([rng.randint(-200, 200), y, WIDTH + rng.randint(-100, 300), y + 160], 190, 340,
                 fill=(255, 230, 200, 110), width=3)
    kestrel(draw, 480, 260, 520, (25, 18, 30, 255))
    # A transparent margin all round: the launcher shows the panel colour there.
    canvas = Image.new("RGBA", (WIDTH + 120, HEIGHT + 120), (0, 0, 0, 0))
    canvas.paste(sky, (60, 60))
    return canvas


def forge(rng):
    picture = vertical_gradient((WIDTH, HEIGHT), (22, 14, 18), (70, 26, 10))
    glow = Image.new("RGB", (WIDTH, HEIGHT), (0, 0, 0))
    draw = ImageDraw.Draw(glow)
    for _ in range(60):
        x, y, r = rng.randint(300, 900), rng.randint(300, 560), rng.randint(10, 60)
        draw.ellipse([x - r, y - r, x + r, y + r], fill=(255, rng.randint(90, 170), 20))
    glow = glow.filter(ImageFilter.GaussianBlur(28))
    picture = Image.blend(picture, glow, 0.55)
    draw = ImageDraw.Draw(picture)
    for i in range(7):
        cx, cy = 170 + i * 145, 160
        strokes = [((0, -50), (0, 50)), ((0, -50), (30, -20)), ((0, 0), (-30, 30)), ((-20, -10), (20, 10))]
        for (x1, y1), (x2, y2) in rng.sample(strokes, 3):
            draw.line([(cx + x1, cy + y1), (cx + x2, cy + y2)], fill=(150, 230, 255), width=7)
    return picture


def seasons(rng):
    picture = Image.new("RGB", (WIDTH, HEIGHT))
    colours = [((150, 210, 120), (60, 140, 70)), ((250, 220, 120), (210, 150, 40)),
               ((230, 140, 70), (140, 60, 30)), ((220, 235, 250), (150, 170, 200))]
    quarter = WIDTH // 4
    for i, (top, bottom) in enumerate(colours):
        picture.paste(vertical_gradient((quarter, HEIGHT), top, bottom), (i * quarter, 0))
    draw = ImageDraw.Draw(picture)
    for i in range(4):
        cx = i * quarter + quarter // 2
        for k in range(9):
            angle = k * math.tau / 9
            draw.line([(cx, 300), (cx + 90 * math.cos(angle), 300 + 90 * math.sin(angle))],
                      fill=(255, 255, 255), width=4)
        draw.ellipse([cx - 30, 270, cx + 30, 330], fill=(255, 250, 235))
    return picture


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_pictures.py OUTPUT_DIR")
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    rng = random.Random(2026)
    cliffs(rng).save(out / "falaises.png")
    gliding(rng).save(out / "vol.png")
    forge(rng).save(out / "forge.jpg", quality=90)
    seasons(rng).save(out / "saisons.jpg", quality=90)


if __name__ == "__main__":
    main()
