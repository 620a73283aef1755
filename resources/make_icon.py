#!/usr/bin/env python3
"""Writes main_icon.ico from the master art main_icon.svg.

The icon holds six 32-bit images, largest first: 256 px as PNG, then 128, 64,
48, 32 and 16 px as bitmaps with an alpha channel and a 1-bit mask. ImageMagick
renders the SVG; everything else is written here, so the output does not depend
on ImageMagick's ICO writer.

    python3 resources/make_icon.py [master.svg] [output.ico]
"""
import os
import struct
import subprocess
import sys
import zlib

SIZES = (256, 128, 64, 48, 32, 16)


def render_rgba(svg, size):
    """The SVG drawn at size x size, as RGBA bytes, top row first."""
    # Draw large and scale down: small sizes look better than when drawn direct.
    command = ["convert", "-background", "none", "-density", "384", svg,
               "-resize", f"{size}x{size}!", "-depth", "8", "rgba:-"]
    data = subprocess.run(command, check=True, capture_output=True).stdout
    if len(data) != size * size * 4:
        raise SystemExit(f"unexpected render size for {size} px: {len(data)} bytes")
    return data


def png(rgba, size):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    rows = b"".join(b"\x00" + rgba[y * size * 4:(y + 1) * size * 4] for y in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA, not interlaced
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def bitmap(rgba, size):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, size * size * 4, 0, 0, 0, 0)
    pixels = bytearray()
    for y in reversed(range(size)):  # bottom row first
        for x in range(size):
            r, g, b, a = rgba[(y * size + x) * 4:(y * size + x) * 4 + 4]
            pixels += bytes((b, g, r, a))
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in reversed(range(size)):
        row = bytearray(mask_row)
        for x in range(size):
            if rgba[(y * size + x) * 4 + 3] == 0:  # transparent
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    return header + bytes(pixels) + bytes(mask)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    svg = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "main_icon.svg")
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "main_icon.ico")
    images = []
    for size in SIZES:
        rgba = render_rgba(svg, size)
        images.append(png(rgba, size) if size == 256 else bitmap(rgba, size))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        side = 0 if size == 256 else size  # 256 is written as 0
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(out, "wb") as f:
        f.write(directory + b"".join(images))
    print(f"{out}: {offset} bytes")


if __name__ == "__main__":
    main()
