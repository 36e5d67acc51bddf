"""Draws the launcher's own artwork into resources/: the logo (PNG and a multi-size ICO), the
window background and the mascots, a small kestrel drawn from plain shapes.

Everything is drawn at four times its size and reduced with a Lanczos filter, which gives the
shapes smooth edges. A fixed random seed keeps the output the same from one run to the next.

Usage: make_artwork.py [RESOURCES_DIR]   (default: resources/ beside tools/)
"""

import math
import random
import sys
from pathlib import Path

from PIL import Image, ImageDraw, ImageFilter

SS = 4  # supersampling factor

NIGHT = (11, 16, 32)        # #0b1020, the window colour
PANEL = (19, 26, 48)        # #131a30
RIDGE = (34, 52, 92)        # #22345c
ACCENT = (0, 212, 255)      # #00d4ff
RUFOUS = (196, 98, 52)
RUFOUS_DARK = (140, 62, 34)
CREAM = (246, 228, 196)
SLATE = (96, 122, 168)
INK = (26, 20, 30)
GOLD = (255, 196, 64)


def rotate(points, angle, centre):
    cx, cy = centre
    c, s = math.cos(angle), math.sin(angle)
    return [(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c) for x, y in points]


def place(points, cx, cy, k):
    """Maps a shape drawn on a unit grid (bird centred on 0, 0) to picture coordinates."""
    return [(cx + x * k, cy + y * k) for x, y in points]


def draw_kestrel(draw, cx, cy, k, pose="stand", mirror=False):
    """A round kestrel chick centred on (cx, cy), k pixels per unit; the body is about 2 units wide."""
    f = -1 if mirror else 1

    def P(pts):
        return place([(x * f, y) for x, y in pts], cx, cy, k)

    def E(x0, y0, x1, y1):
        xs = sorted((cx + x0 * k * f, cx + x1 * k * f))
        return [xs[0], cy + y0 * k, xs[1], cy + y1 * k]

    # Tail, behind the body.
    draw.polygon(P([(-0.35, 0.55), (0.35, 0.55), (0.55, 1.35), (-0.55, 1.35)]), fill=RUFOUS_DARK)
    draw.polygon(P([(-0.45, 1.2), (0.45, 1.2), (0.55, 1.35), (-0.55, 1.35)]), fill=INK)
    if pose == "fly":
        for side in (-1, 1):
            wing = [(0.3 * side, -0.1), (1.9 * side, -0.9), (2.1 * side, -0.55), (1.4 * side, 0.2), (0.4 * side, 0.45)]
            draw.polygon(P(wing), fill=RUFOUS)
            draw.polygon(P([(1.5 * side, -0.72), (2.1 * side, -0.55), (1.4 * side, 0.2), (1.2 * side, -0.2)]), fill=INK)
    # Body and belly.
    draw.ellipse(E(-0.95, -0.7, 0.95, 1.0), fill=RUFOUS)
    draw.ellipse(E(-0.62, -0.1, 0.62, 0.95), fill=CREAM)
    for i, (x, y) in enumerate([(-0.3, 0.25), (0.05, 0.35), (0.32, 0.2), (-0.15, 0.6), (0.22, 0.62)]):
        r = 0.06 + 0.01 * (i % 2)
        draw.ellipse(E(x - r, y - r, x + r, y + r), fill=RUFOUS_DARK)
    # Head with the slate-blue cap of a male kestrel.
    draw.ellipse(E(-0.78, -1.45, 0.78, 0.0), fill=RUFOUS)
    draw.chord(E(-0.78, -1.45, 0.78, 0.0), 180, 360, fill=SLATE)
    draw.ellipse(E(-0.55, -0.95, 0.55, -0.05), fill=CREAM)
    # Moustache stripes, eyes and beak.
    for side in (-1, 1):
        draw.polygon(P([(0.3 * side, -0.72), (0.42 * side, -0.72), (0.38 * side, -0.25), (0.3 * side, -0.3)]), fill=INK)
        draw.ellipse(E(0.12 * side - 0.15, -0.95, 0.12 * side + 0.15, -0.65), fill=INK)
        draw.ellipse(E(0.12 * side - 0.06, -0.92, 0.12 * side + 0.02, -0.84), fill=(255, 255, 255))
    draw.polygon(P([(-0.13, -0.62), (0.13, -0.62), (0.0, -0.38)]), fill=GOLD)
    draw.polygon(P([(-0.06, -0.45), (0.06, -0.45), (0.0, -0.34)]), fill=INK)
    # Wings folded at the sides, or one raised in a wave.
    if pose == "stand":
        for side in (-1, 1):
            draw.polygon(P([(0.75 * side, -0.25), (1.05 * side, 0.2), (0.85 * side, 0.85), (0.6 * side, 0.6)]), fill=RUFOUS_DARK)
    elif pose == "wave":
        draw.polygon(P([(-0.75, -0.25), (-1.05, 0.2), (-0.85, 0.85), (-0.6, 0.6)]), fill=RUFOUS_DARK)
        draw.polygon(P([(0.75, -0.1), (1.55, -0.95), (1.75, -0.75), (0.95, 0.35)]), fill=RUFOUS_DARK)
        draw.polygon(P([(1.45, -0.88), (1.55, -0.95), (1.75, -0.75), (1.65, -0.68)]), fill=INK)
    # Feet.
    if pose != "fly":
        for side in (-1, 1):
            draw.rectangle(E(0.3 * side - 0.05, 0.95, 0.3 * side + 0.05, 1.15), fill=GOLD)
            draw.polygon(P([(0.3 * side - 0.18, 1.2), (0.3 * side + 0.18, 1.2), (0.3 * side, 1.08)]), fill=GOLD)


def reduce(picture, size):
    return picture.resize(size, Image.LANCZOS)


def make_logo(size=256):
    big = size * SS
    picture = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(picture)
    c = big / 2
    # A night-blue disc with an accent ring, and the kestrel diving across it.
    draw.ellipse([big * 0.03, big * 0.03, big * 0.97, big * 0.97], fill=ACCENT + (255,))
    draw.ellipse([big * 0.08, big * 0.08, big * 0.92, big * 0.92], fill=NIGHT + (255,))
    draw.ellipse([big * 0.14, big * 0.14, big * 0.86, big * 0.86], fill=PANEL + (255,))
    draw_kestrel(draw, c, c + big * 0.03, big * 0.19, pose="fly")
    return reduce(picture, (size, size))


def make_background(width=1280, height=980, seed=7):
    rng = random.Random(seed)
    w, h = width * 2, height * 2  # half the supersampling: the background is mostly soft shapes
    sky = Image.new("RGB", (w, h))
    px = sky.load()
    for y in range(h):
        t = y / (h - 1)
        # Night at the top, the panel blue in the middle band, night again at the bottom.
        mix = math.sin(math.pi * t) ** 1.5
        row = tuple(round(NIGHT[i] + (PANEL[i] + 10 - NIGHT[i]) * mix) for i in range(3))
        for x in range(w):
            px[x, y] = row
    glow = Image.new("L", (w, h), 0)
    gd = ImageDraw.Draw(glow)
    gd.ellipse([w * 0.55, -h * 0.25, w * 1.25, h * 0.45], fill=90)
    gd.ellipse([-w * 0.2, h * 0.45, w * 0.45, h * 1.1], fill=60)
    glow = glow.filter(ImageFilter.GaussianBlur(160))
    sky = Image.composite(Image.new("RGB", (w, h), RIDGE), sky, glow)

    draw = ImageDraw.Draw(sky, "RGBA")
    for _ in range(260):
        x, y = rng.uniform(0, w), rng.uniform(0, h * 0.7)
        r = rng.choice((1.2, 1.6, 2.2, 3.0))
        a = rng.randint(60, 200)
        colour = ACCENT if rng.random() < 0.25 else (220, 230, 255)
        draw.ellipse([x - r, y - r, x + r, y + r], fill=colour + (a,))

    # Two ranges of hills at the bottom, the nearer one darker.
    for base, amp, colour, phase in ((0.80, 0.07, (24, 36, 66), 0.3), (0.88, 0.05, (13, 19, 38), 1.7)):
        pts = [(0, h)]
        for i in range(0, 201):
            x = w * i / 200
            y = h * (base - amp * (0.6 * math.sin(x / w * 7 + phase) + 0.4 * math.sin(x / w * 17 + phase * 2)))
            pts.append((x, y))
        pts.append((w, h))
        draw.polygon(pts, fill=colour + (255,))

    # A faint kestrel gliding in the header band at the right, and a thin accent line under the header band.
    bird = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    draw_kestrel(ImageDraw.Draw(bird), w * 0.9, 52 * 2, 26 * 2, pose="fly", mirror=True)
    faded = bird.split()[3].point(lambda v: v * 0.35)
    bird.putalpha(faded)
    sky.paste(bird, (0, 0), bird)
    draw = ImageDraw.Draw(sky, "RGBA")
    draw.rectangle([0, 104 * 2, w, 105 * 2], fill=ACCENT + (40,))
    return sky.resize((width, height), Image.LANCZOS)


def make_mascot(pose, size=300, mirror=False):
    big = size * SS
    picture = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(picture)
    k = big * (0.2 if pose == "fly" else 0.27)
    draw_kestrel(draw, big / 2, big * (0.5 if pose == "fly" else 0.56), k, pose=pose, mirror=mirror)
    return reduce(picture, (size, size))


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "resources"
    (out / "launcher_mascotte").mkdir(parents=True, exist_ok=True)
    logo = make_logo(256)
    logo.save(out / "logo.png", optimize=True)
    logo.save(out / "logo.ico", sizes=[(16, 16), (24, 24), (32, 32), (48, 48), (64, 64), (128, 128), (256, 256)])
    # Baseline, not progressive: it decodes in about two thirds of the time, on the launcher's start.
    make_background().save(out / "bg_lch_1280_980.jpg", quality=86, optimize=True)
    for name, pose, mirror in (("kestrel_stand", "stand", False), ("kestrel_wave", "wave", False),
                               ("kestrel_fly", "fly", True)):
        make_mascot(pose, mirror=mirror).save(out / "launcher_mascotte" / f"{name}.png", optimize=True)


if __name__ == "__main__":
    main()
