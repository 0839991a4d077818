#!/usr/bin/env python3
"""Fails when a rendered picture of a bucket is missing or not exactly its catalog size.

Usage: check_png_sizes.py CATALOG BUCKET DIR STAMP
"""

import os
import sys

from pnginfo import png_size, read_catalog


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    catalog, bucket, root, stamp = argv[1:]
    bad = []
    for name, sizes in sorted(read_catalog(catalog).items()):
        want = sizes[bucket]
        path = os.path.join(root, name)
        try:
            got = png_size(path)
        except (OSError, ValueError) as e:
            bad.append(f"{bucket}/{name}: {e}")
            continue
        if tuple(got) != want:
            bad.append(f"{bucket}/{name}: {got[0]}x{got[1]}, expected {want[0]}x{want[1]}")
    if bad:
        sys.stderr.write("picture size check failed:\n  " + "\n  ".join(bad) + "\n")
        return 1
    with open(stamp, "w", encoding="utf-8") as f:
        f.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
