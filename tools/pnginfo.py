"""Reads the size of a PNG file from its header, without any imaging library."""

import struct

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(path):
    """(width, height) of the PNG at path; raises ValueError when it is no PNG."""
    with open(path, "rb") as f:
        head = f.read(24)
    if len(head) < 24 or head[:8] != PNG_SIGNATURE or head[12:16] != b"IHDR":
        raise ValueError(f"{path}: not a PNG file")
    return struct.unpack(">II", head[16:24])


def read_catalog(path):
    """name -> {bucket: (w, h)} from the picture catalog."""
    buckets = ["res480", "res1024", "res2048"]
    sizes = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            name, *dims = line.split()
            sizes[name] = {b: tuple(int(v) for v in d.split("x")) for b, d in zip(buckets, dims)}
    return sizes
