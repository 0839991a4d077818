#!/usr/bin/env python3
"""Checks that every font packed into the program has its licence among the installed texts.

Usage: check_font_licences.py FONT_MANIFEST LICENCE_DIR

FONT_MANIFEST is the packing list of the font table (lines "name<TAB>file"); LICENCE_DIR holds
the installed licence texts written by fonts.py, each opening with "NAME is FILE from the Debian
package PACKAGE.". For every packed font there must be one such text; its FILE must be the very
bytes that were packed (so a font swapped without its licence is caught); it must hold a licence;
and every licence it points to in /usr/share/common-licenses must be copied into it. Prints one
line per problem and exits 1 when there is any.
"""

import os
import re
import subprocess
import sys

COMMON = "/usr/share/common-licenses"
HEADER = re.compile(r"^(?P<name>.+) is (?P<file>[^ ]+) from the Debian package (?P<package>[^ ]+)\.$")


def read_manifest(path):
    fonts = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line:
                name, built = line.split("\t", 1)
                fonts.append((name, built))
    return fonts


def read_licences(directory):
    texts = {}
    for entry in sorted(os.listdir(directory)):
        path = os.path.join(directory, entry)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        match = HEADER.match(text.split("\n", 1)[0])
        if match:
            texts[match.group("name")] = (entry, match, text)
    return texts


def package_file(package, basename):
    """The installed file of `package` with that base name, or None (no dpkg, not installed)."""
    try:
        listing = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True,
                                 check=True).stdout.split("\n")
    except (OSError, subprocess.CalledProcessError):
        return None
    for path in listing:
        if os.path.basename(path) == basename and os.path.isfile(path):
            return path
    return None


def problems(manifest, licence_dir):
    found = []
    texts = read_licences(licence_dir)
    for name, built in read_manifest(manifest):
        if name not in texts:
            found.append(f"{name}: no licence text in {licence_dir}")
            continue
        entry, header, text = texts[name]
        if not re.search(r"licen[cs]e", text, re.IGNORECASE):
            found.append(f"{name}: {entry} holds no licence")
        for common in sorted(set(re.findall(re.escape(COMMON) + r"/([A-Za-z0-9+_-]+(?:\.[0-9]+)*)",
                                            text))):
            if f"--- {COMMON}/{common} ---" not in text:
                found.append(f"{name}: {entry} points to {COMMON}/{common} without its text")
        source = package_file(header.group("package"), header.group("file"))
        if source is not None:
            with open(source, "rb") as a, open(built, "rb") as b:
                if a.read() != b.read():
                    found.append(f"{name}: the packed file is not {source}, which {entry} covers")
    return found


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    found = problems(argv[1], argv[2])
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
