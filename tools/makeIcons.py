#!/usr/bin/env python3
"""Draws the program's icon (resources/icons/dorvane.png, 32 x 32) and the maker's logo of the
About box (resources/icons/aboutLogo.png, 31 x 25). Standard library only; run it from the
source root after changing a drawing and commit the pictures."""
import os
import struct
import zlib


def png(path, width, height, pixel):
    rows = b""
    for y in range(height):
        rows += b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def inside_rounded(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def icon(x, y):
    # A blue tile with a white message slip and a red "new message" dot.
    if not inside_rounded(x, y, 1, 1, 30, 30, 6):
        return (0, 0, 0, 0)
    colour = (30, 90, 200 - y * 2, 255)
    if 6 <= x <= 25 and 9 <= y <= 24:
        colour = (250, 250, 250, 255)
        if y in (9, 24) or x in (6, 25):
            colour = (20, 40, 110, 255)
        elif (x - 6) == (y - 9) or (25 - x) == (y - 9):
            if y <= 17:
                colour = (20, 40, 110, 255)
    if (x - 25) ** 2 + (y - 8) ** 2 <= 12:
        colour = (220, 30, 40, 255)
    return colour


def logo(x, y):
    # A teal plate with a white "B" made of bars.
    colour = (0, 128 - y * 2, 128 + y * 3, 255)
    stem = 8 <= x <= 11 and 4 <= y <= 20
    bars = 8 <= x <= 19 and y in (4, 5, 11, 12, 19, 20)
    bowls = x in (20, 21) and (6 <= y <= 10 or 13 <= y <= 18)
    if stem or bars or bowls:
        colour = (255, 255, 255, 255)
    if x in (0, 30) or y in (0, 24):
        colour = (0, 60, 80, 255)
    return colour


if __name__ == "__main__":
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "icons")
    os.makedirs(root, exist_ok=True)
    png(os.path.join(root, "dorvane.png"), 32, 32, icon)
    png(os.path.join(root, "aboutLogo.png"), 31, 25, logo)
