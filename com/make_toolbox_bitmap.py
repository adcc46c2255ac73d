#!/usr/bin/env python3
"""Writes a control's toolbox bitmap, 4 bits a pixel, from a picture file:

  make_toolbox_bitmap.py <picture> <out.bmp>

The picture file holds one "palette" line of RRGGBB colours (index 0 first, at most 16) and then
the rows, top row first, one hex digit a pixel naming its colour. Text after "#" is a comment.
"""
import struct
import sys


def read_picture(path):
    palette, rows = None, []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            try:
                if line.startswith("palette"):
                    palette = [tuple(bytes.fromhex(c)) for c in line.split()[1:]]
                    if not 0 < len(palette) <= 16 or any(len(c) != 3 for c in palette):
                        raise ValueError
                else:
                    rows.append([int(c, 16) for c in line])
            except ValueError:
                sys.exit("%s:%d: neither 1 to 16 RRGGBB colours nor a row of hex digits"
                         % (path, number))
    if not palette or not rows or any(len(r) != len(rows[0]) for r in rows):
        sys.exit("%s: a palette and rows of one width are needed" % path)
    if any(i >= len(palette) for r in rows for i in r):
        sys.exit("%s: a pixel names a colour the palette lacks" % path)
    return palette, rows


def bitmap(palette, rows):
    width, height = len(rows[0]), len(rows)
    stride = (width + 7) // 8 * 4  # whole 32-bit words a row
    pixels = b""
    for row in reversed(rows):  # bottom-up
        nibbles = row + [0] * (stride * 2 - width)
        pixels += bytes(nibbles[i] << 4 | nibbles[i + 1] for i in range(0, len(nibbles), 2))
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in palette) + bytes(4 * (16 - len(palette)))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(pixels), 2835, 2835, 16, 0)
    offset = 14 + len(info) + len(colours)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return header + info + colours + pixels


def main(picture, out):
    data = bitmap(*read_picture(picture))
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
