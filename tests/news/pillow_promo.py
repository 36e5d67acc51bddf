"""The news picture pipeline done with Pillow: decode, trim the white border, fit, centre on the
panel colour. Used to check our pictures and as the baseline of the promo-image benchmark.

Usage: pillow_promo.py render INPUT OUTPUT WIDTH HEIGHT
       pillow_promo.py time INPUT WIDTH HEIGHT ROUNDS   (prints the best seconds per picture)
"""
import io
import sys
import time

from PIL import Image

PANEL = (0x18, 0x24, 0x47, 255)


def is_white(pixel):
    return pixel[3] > 0 and pixel[0] >= 245 and pixel[1] >= 245 and pixel[2] >= 245


def trim_white(picture):
    width, height = picture.size
    pixels = picture.load()

    def column_white(x):
        return all(is_white(pixels[x, y]) for y in range(height))

    def row_white(y):
        return all(is_white(pixels[x, y]) for x in range(width))

    left = 0
    while left < width - 1 and column_white(left):
        left += 1
    right = width - 1
    while right > left and column_white(right):
        right -= 1
    top = 0
    while top < height - 1 and row_white(top):
        top += 1
    bottom = height - 1
    while bottom > top and row_white(bottom):
        bottom -= 1
    if left > 0 or top > 0 or right < width - 1 or bottom < height - 1:
        return picture.crop((left, top, right + 1, bottom + 1))
    return picture


def promo_picture(data, width, height):
    picture = Image.open(io.BytesIO(data))
    picture.seek(0)
    picture = trim_white(picture.convert("RGBA"))
    w, h = picture.size
    if w * height > width * h:
        size = (width, max(1, (2 * h * width + w) // (2 * w)))
    else:
        size = (max(1, (2 * w * height + h) // (2 * h)), height)
    scaled = picture.resize(size, Image.LANCZOS)
    canvas = Image.new("RGBA", (width, height), PANEL)
    canvas.paste(scaled, ((width - size[0]) // 2, (height - size[1]) // 2), scaled)
    return canvas.convert("RGB")


def main():
    mode = sys.argv[1]
    with open(sys.argv[2], "rb") as source:
        data = source.read()
    if mode == "render":
        promo_picture(data, int(sys.argv[4]), int(sys.argv[5])).save(sys.argv[3])
    elif mode == "time":
        width, height, rounds = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
        best = float("inf")
        for _ in range(rounds):
            started = time.perf_counter()
            promo_picture(data, width, height)
            best = min(best, time.perf_counter() - started)
        print(best)
    else:
        raise SystemExit("unknown mode " + mode)


main()
