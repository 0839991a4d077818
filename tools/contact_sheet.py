#!/usr/bin/env python3
"""One PNG showing every picture of a bucket with its name and size, for review at a glance.

Usage: contact_sheet.py CATALOG BUCKET DIR OUT.png
Pictures are shown at their own pixel size (so the smallest bucket is judged as a player sees
it), scaled down only when wider or taller than a cell allows, on a checkerboard that shows
transparency.
"""

import base64
import os
import subprocess
import sys
from xml.sax.saxutils import escape

from pnginfo import png_size, read_catalog

SHEET_W = 1800
MAX_W = 560
MAX_H = 420
PAD = 14
LABEL_H = 34


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    catalog, bucket, root, out = argv[1:]
    items = []
    for name in sorted(read_catalog(catalog)):
        path = os.path.join(root, name)
        w, h = png_size(path)
        s = min(1.0, MAX_W / w, MAX_H / h)
        with open(path, "rb") as f:
            data = base64.b64encode(f.read()).decode("ascii")
        items.append((name, w, h, w * s, h * s, data))

    x, y, row_h = PAD, PAD + 50, 0
    parts = []
    for name, w, h, dw, dh, data in items:
        cell_w = max(dw, 190)
        if x + cell_w > SHEET_W - PAD:
            x, y, row_h = PAD, y + row_h + LABEL_H + PAD, 0
        parts.append(f'<rect x="{x}" y="{y}" width="{dw}" height="{dh}" fill="url(#chk)"/>')
        parts.append(f'<image x="{x}" y="{y}" width="{dw}" height="{dh}" '
                     f'preserveAspectRatio="none" href="data:image/png;base64,{data}"/>')
        parts.append(f'<text x="{x}" y="{y + dh + 14}" font-family="Liberation Sans" '
                     f'font-size="13" fill="#eee">{escape(name)}</text>')
        parts.append(f'<text x="{x}" y="{y + dh + 29}" font-family="Liberation Sans" '
                     f'font-size="12" fill="#9ab">{w}x{h}</text>')
        x += cell_w + PAD
        row_h = max(row_h, dh)
    total_h = int(y + row_h + LABEL_H + PAD)
    svg = (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{SHEET_W}" height="{total_h}">'
        '<defs><pattern id="chk" width="16" height="16" patternUnits="userSpaceOnUse">'
        '<rect width="16" height="16" fill="#777"/><rect width="8" height="8" fill="#999"/>'
        '<rect x="8" y="8" width="8" height="8" fill="#999"/></pattern></defs>'
        f'<rect width="{SHEET_W}" height="{total_h}" fill="#222"/>'
        f'<text x="{PAD}" y="36" font-family="Liberation Sans" font-size="26" fill="white">'
        f'{bucket}: {len(items)} pictures</text>'
        + "".join(parts) + "</svg>"
    )
    tmp_svg = out[:-4] + ".svg"
    with open(tmp_svg, "w", encoding="utf-8") as f:
        f.write(svg)
    subprocess.run(["rsvg-convert", "-f", "png", "-o", out + ".tmp", tmp_svg], check=True)
    os.replace(out + ".tmp", out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
