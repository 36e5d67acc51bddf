"""Pillow's output for the imaging tests: reads pictures, writes Pillow's results beside them.

Usage: pillow_reference.py OPERATION INPUT OUTPUT WIDTH HEIGHT [OPERATION INPUT OUTPUT WIDTH HEIGHT ...]
OPERATION is "resize" (exact size, LANCZOS) or "cover" (ImageOps.fit: centred crop, LANCZOS).
"""
import sys

from PIL import Image, ImageOps


def main():
    jobs = sys.argv[1:]
    for start in range(0, len(jobs), 5):
        operation, source, target, width, height = jobs[start:start + 5]
        size = (int(width), int(height))
        picture = Image.open(source)
        picture.load()
        if operation == "resize":
            result = picture.resize(size, Image.LANCZOS)
        elif operation == "cover":
            result = ImageOps.fit(picture, size, Image.LANCZOS)
        else:
            raise SystemExit("unknown operation " + operation)
        result.save(target)


main()
