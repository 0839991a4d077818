#!/usr/bin/env python3
"""Copies the game's fonts from the installed Debian packages under their game names, checks
each file's outline format, and copies each package's licence beside them.

Usage: fonts.py MAP OUTDIR
A name ending in .otf must be OpenType with CFF outlines (the file starts with "OTTO"); a name
ending in .ttf (any case) must be TrueType (0x00010000 or "true").
"""

import os
import re
import shutil
import sys


def read_map(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.strip() and not line.startswith("#"):
                rows.append(tuple(line.split("|")))
    return rows


COMMON_LICENCES = "/usr/share/common-licenses"


def referenced_common_licences(text):
    """The names of the files under /usr/share/common-licenses that `text` points to, in order."""
    names = []
    for match in re.finditer(re.escape(COMMON_LICENCES) + r"/([A-Za-z0-9+_-]+(?:\.[0-9]+)*)", text):
        name = match.group(1)
        if name not in names:
            names.append(name)
    return names


def check_kind(name, path):
    with open(path, "rb") as f:
        magic = f.read(4)
    if name.lower().endswith(".otf"):
        return magic == b"OTTO"
    return magic in (b"\x00\x01\x00\x00", b"true")


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    mapping, out = argv[1:]
    failed = False
    for name, source, package in read_map(mapping):
        if not os.path.isfile(source):
            sys.stderr.write(f"{source} missing: install {package} (scripts/setup.sh)\n")
            failed = True
            continue
        if not check_kind(name, source):
            sys.stderr.write(f"{source}: wrong outline format for {name}\n")
            failed = True
            continue
        dest = os.path.join(out, name)
        os.makedirs(os.path.dirname(dest), exist_ok=True)
        shutil.copyfile(source, dest + ".tmp")
        os.replace(dest + ".tmp", dest)
        lic_dir = os.path.join(out, "LICENSES")
        os.makedirs(lic_dir, exist_ok=True)
        with open(os.path.join(lic_dir, package + ".txt"), "w", encoding="utf-8") as f:
            f.write(f"{name} is {os.path.basename(source)} from the Debian package {package}.\n\n")
            with open(f"/usr/share/doc/{package}/copyright", encoding="utf-8") as src:
                copyright_text = src.read()
            f.write(copyright_text)
            # A copyright file may only point to a licence in Debian's common-licenses; the text
            # itself must travel with the font, as there is no such folder elsewhere.
            for common in referenced_common_licences(copyright_text):
                with open(os.path.join(COMMON_LICENCES, common), encoding="utf-8") as lic:
                    f.write(f"\n\n--- {COMMON_LICENCES}/{common} ---\n\n{lic.read()}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
