#!/usr/bin/env python3
"""Makes the extraction marker: a 1 x 1 white 8-bit RGB PNG of exactly 547 bytes carrying an
ICC profile (a small sRGB-like matrix/TRC profile), a physical size, a time and a text chunk.
Prints its Base64 (732 characters). Run once; the output is kept in resources/ResourceExtractor.cpp.
"""

import base64
import struct
import sys
import zlib

TARGET = 547


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def s15(v):
    return struct.pack(">i", int(round(v * 65536)))


def xyz(x, y, z):
    return b"XYZ " + b"\0" * 4 + s15(x) + s15(y) + s15(z)


def icc_profile():
    desc_text = b"vk sRGB\0"
    desc = (b"desc" + b"\0" * 4 + struct.pack(">I", len(desc_text)) + desc_text
            + b"\0" * 12 + b"\0" * 67)
    curve = b"curv" + b"\0" * 4 + struct.pack(">I", 1) + struct.pack(">H", int(2.2 * 256)) + b"\0\0"
    tags = [
        (b"desc", desc), (b"wtpt", xyz(0.9642, 1.0, 0.8249)),
        (b"rXYZ", xyz(0.4361, 0.2225, 0.0139)), (b"gXYZ", xyz(0.3851, 0.7169, 0.0971)),
        (b"bXYZ", xyz(0.1431, 0.0606, 0.7141)),
        (b"rTRC", curve), (b"gTRC", curve), (b"bTRC", curve),
        (b"cprt", b"text" + b"\0" * 4 + b"CC0\0"),
    ]
    table_len = 4 + 12 * len(tags)
    offset = 128 + table_len
    table, data = b"", b""
    for sig, body in tags:
        while len(body) % 4:
            body += b"\0"
        table += sig + struct.pack(">II", offset + len(data), len(body))
        data += body
    size = 128 + table_len + len(data)
    header = (struct.pack(">I", size) + b"none" + bytes([2, 0x10, 0, 0]) + b"mntr" + b"RGB "
              + b"XYZ " + struct.pack(">6H", 2020, 1, 1, 0, 0, 0) + b"acsp" + b"\0" * 4
              + b"\0" * 4 + b"\0" * 4 + b"\0" * 4 + b"\0" * 8 + struct.pack(">I", 0)
              + s15(0.9642) + s15(1.0) + s15(0.8249) + b"\0" * 4 + b"\0" * 16 + b"\0" * 28)
    assert len(header) == 128, len(header)
    return header + struct.pack(">I", len(tags)) + table + data


def build(text_len):
    ihdr = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    iccp = b"sRGB-like\0\0" + zlib.compress(icc_profile(), 9)
    phys = struct.pack(">IIB", 2835, 2835, 1)
    time = struct.pack(">HBBBBB", 2020, 1, 1, 0, 0, 0)
    text = b"Comment\0" + (b"resource marker " * 40)[:text_len]
    idat = zlib.compress(b"\x00\xff\xff\xff", 9)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"iCCP", iccp)
            + chunk(b"pHYs", phys) + chunk(b"tIME", time) + chunk(b"tEXt", text)
            + chunk(b"IDAT", idat) + chunk(b"IEND", b""))


def main():
    base = len(build(0))
    if base > TARGET:
        sys.exit(f"marker without text is already {base} bytes")
    png = build(TARGET - base)
    assert len(png) == TARGET
    if len(sys.argv) > 1:
        with open(sys.argv[1], "wb") as f:
            f.write(png)
    print(base64.b64encode(png).decode("ascii"))


if __name__ == "__main__":
    main()
