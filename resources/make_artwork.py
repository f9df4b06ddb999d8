#!/usr/bin/env python3
"""Draws the window background and the logo procedurally and writes them as RGBA PNG files.

The files are padded with an ancillary text chunk to fixed byte sizes, so that the embedded
resources keep the sizes the plug-in's resource table promises whatever the artwork compresses to.
Run from the repository root: python3 resources/make_artwork.py
"""
import math
import struct
import zlib

BACKGROUND = ("resources/bg_main2x.png", 1400, 800, 801690)
LOGO = ("resources/logo_main2x.png", 260, 77, 6253)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)


def png(width, height, pixel, total_bytes):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))
    header = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    image = chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    end = chunk(b"IEND", b"")
    padding = total_bytes - len(header) - len(image) - len(end) - 12
    if padding < len(b"Comment") + 1:
        raise SystemExit(f"artwork too large for {total_bytes} bytes")
    text = b"Comment\x00" + bytes((ord(" "),)) * (padding - 8)
    data = header + chunk(b"tEXt", text) + image + end
    assert len(data) == total_bytes, len(data)
    return data


def clamp8(v):
    return max(0, min(255, int(round(v))))


def background(x, y):
    # Dark slate with a faint vignette, a soft warm glow behind the knob row and fine grain.
    w, h = BACKGROUND[1], BACKGROUND[2]
    nx, ny = x / w - 0.5, y / h - 0.5
    vignette = 1.0 - 0.55 * (nx * nx + ny * ny)
    glow = math.exp(-((y / h - 0.84) ** 2) / 0.01) * 0.35
    grain = ((x * 7919 + y * 104729) % 13) / 13.0 * 3.0
    base = 22 * vignette + grain
    return (clamp8(base + 16 * glow), clamp8(base + 13 * glow + 2), clamp8(base + 6 * glow + 6), 255)


def logo(x, y):
    # A gold wave-form mark: a decaying oscillation over a thin baseline, on transparency.
    w, h = LOGO[1], LOGO[2]
    cy = h / 2
    t = x / w
    amplitude = (h * 0.42) * math.exp(-3.2 * t) * abs(math.sin(t * 34.0))
    distance = abs(y - cy)
    alpha = 0.0
    if distance <= amplitude:
        alpha = 0.85 * (1.0 - distance / (amplitude + 1.0)) + 0.15
    if abs(y - cy) < 0.8:
        alpha = max(alpha, 0.6)
    return (0xd5, 0xbf, 0x7a, clamp8(alpha * 255))


if __name__ == "__main__":
    for (path, w, h, size), draw in ((BACKGROUND, background), (LOGO, logo)):
        with open(path, "wb") as f:
            f.write(png(w, h, draw, size))
        print(path, w, "x", h, size, "bytes")
