#!/usr/bin/env python3
"""Writes the control's 16 by 15 toolbox bitmap (a token on a key ring), 4 bits a pixel."""
import struct
import sys

PALETTE = [(0xC0, 0xC0, 0xC0), (0x00, 0x00, 0x00), (0x00, 0x80, 0x80), (0xFF, 0xFF, 0x00)]
ROWS = [  # top row first; 0 grey, 1 black, 2 teal, 3 yellow
    "0000000000000000",
    "0000000000011100",
    "0000000000100010",
    "0000000000100010",
    "0000000000011100",
    "0000000000010000",
    "0011111111110000",
    "0122222222221000",
    "0122333222221000",
    "0122333222221000",
    "0122222222221000",
    "0122222222221000",
    "0011111111110000",
    "0000000000000000",
    "0000000000000000",
]


def main(path):
    width, height = len(ROWS[0]), len(ROWS)
    pixels = b"".join(bytes(int(row[i]) << 4 | int(row[i + 1]) for i in range(0, width, 2))
                      for row in reversed(ROWS))  # bottom-up, 8 bytes a row (already aligned)
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE) + bytes(4 * (16 - len(PALETTE)))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(pixels), 2835, 2835, 16, 0)
    offset = 14 + len(info) + len(colours)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(header + info + colours + pixels)


if __name__ == "__main__":
    main(sys.argv[1])
