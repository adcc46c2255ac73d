#!/usr/bin/env python3
"""Writes the 16 by 16 toolbox bitmap of the control: a seal with a pen stroke, 4 bits a pixel."""
import struct
import sys

PALETTE = [(0xC0, 0xC0, 0xC0), (0x80, 0x00, 0x00), (0xFF, 0xFF, 0xFF), (0x00, 0x00, 0x80)]
ROWS = [  # top row first; 0 grey, 1 dark red, 2 white, 3 navy
    "0000000000000000",
    "0011111111110000",
    "0012222222210000",
    "0012333332210000",
    "0012222222210000",
    "0012333222210000",
    "0012222222210000",
    "0012333333210000",
    "0012222222210000",
    "0012222222210300",
    "0011111111113300",
    "0000000000033000",
    "0000011110330000",
    "0000111111300000",
    "0000011110000000",
    "0000000000000000",
]


def main(path):
    pixels = b""
    for row in reversed(ROWS):  # bottom-up
        nibbles = [int(c) for c in row]
        pixels += bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, 16, 2))
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE) + bytes(4 * (16 - len(PALETTE)))
    header = struct.pack("<IiiHHIIiiII", 40, 16, 16, 1, 4, 0, len(pixels), 2835, 2835, 16, 0)
    offset = 14 + len(header) + len(colours)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(file_header + header + colours + pixels)


if __name__ == "__main__":
    main(sys.argv[1])
