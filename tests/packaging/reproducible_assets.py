#!/usr/bin/env python3
"""Builds every generated asset a second time in a fresh build tree and compares it with the
build's own, byte for byte: the pictures, the contact sheets, the sounds, the fonts and their
licences, the packed tables and the icons. Paths of the build tree inside a file are the only
difference allowed.

Usage: reproducible_assets.py BUILD_DIR SOURCE_DIR [JOBS]"""

import os
import subprocess
import sys
import tempfile


def files(root):
    found = {}
    for base, _, names in os.walk(root):
        for n in names:
            path = os.path.join(base, n)
            found[os.path.relpath(path, root)] = path
    return found


def content(path, build_root):
    with open(path, "rb") as f:
        return f.read().replace(os.path.realpath(build_root).encode(), b"@BUILD@")


def main(build, source, jobs="2"):
    with tempfile.TemporaryDirectory(prefix="vk-assets-") as second:
        for step in (["cmake", "-S", source, "-B", second, "-G", "Ninja",
                      "-DCMAKE_BUILD_TYPE=Release"],
                     ["cmake", "--build", second, "-j", jobs, "--target", "asset_tables",
                      "vk_icons"]):
            r = subprocess.run(step, capture_output=True, text=True)
            if r.returncode != 0:
                print(r.stdout[-3000:], r.stderr[-3000:])
                return 1
        differ = []
        for sub in ("assets", os.path.join("packaging", "icons")):
            a, b = files(os.path.join(build, sub)), files(os.path.join(second, sub))
            for name in sorted(set(a) | set(b)):
                if name not in a or name not in b:
                    differ.append(f"{sub}/{name}: only in {'the first' if name in a else 'the second'} build")
                elif content(a[name], build) != content(b[name], second):
                    differ.append(f"{sub}/{name}: differs")
            print(f"{sub}: {len(a)} files compared")
    for d in differ:
        print("FAIL:", d)
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
