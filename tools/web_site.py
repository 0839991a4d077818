#!/usr/bin/env python3
"""Assembles the browser build's site in one folder, ready to serve.

Usage: web_site.py SITE --page DIR --code FILE... --data FILE...
Copies the code (the .js and .wasm) and the data files (table blobs, icons) into SITE, and from
DIR the page (index.html), the web app manifest and the service worker, with the site's version
(a hash of every file it serves) written into the page and the service worker, and the list of
files the service worker keeps at install. Beside every file that compresses it writes a gzip
copy (NAME.gz) for servers that send the compressed copy when the browser accepts it. Files are
only replaced when their content changes.
"""

import argparse
import gzip
import hashlib
import json
import os
import shutil
import sys

# Kept at install; the picture sets are kept by the service worker when first fetched.
PICTURE_SETS = ("res480.b64", "res1024.b64", "res2048.b64")


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except FileNotFoundError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("site")
    parser.add_argument("--page", required=True)
    parser.add_argument("--code", nargs="+", required=True)
    parser.add_argument("--data", nargs="*", default=[])
    args = parser.parse_args(argv[1:])
    os.makedirs(args.site, exist_ok=True)

    served = {}
    for path in args.code + args.data:
        with open(path, "rb") as f:
            served[os.path.basename(path)] = f.read()
    with open(os.path.join(args.page, "manifest.webmanifest"), "rb") as f:
        served["manifest.webmanifest"] = f.read()
    with open(os.path.join(args.page, "index.html"), encoding="utf-8") as f:
        page = f.read()
    with open(os.path.join(args.page, "sw.js"), encoding="utf-8") as f:
        worker = f.read()

    digest = hashlib.sha256()
    for name in sorted(served):
        digest.update(name.encode() + b"\0" + hashlib.sha256(served[name]).digest())
    digest.update(page.encode() + worker.encode())
    version = digest.hexdigest()[:16]

    core = ["./", "index.html"] + sorted(n for n in served if n not in PICTURE_SETS)
    served["index.html"] = page.replace("@VERSION@", version).encode("utf-8")
    served["sw.js"] = (worker.replace("@VERSION@", version)
                       .replace("@CORE_FILES@", json.dumps(core)).encode("utf-8"))

    for name, data in served.items():
        target = os.path.join(args.site, name)
        write_if_changed(target, data)
        packed = gzip.compress(data, compresslevel=9, mtime=0)
        if len(packed) < len(data) * 0.95:
            write_if_changed(target + ".gz", packed)
        elif os.path.exists(target + ".gz"):
            os.remove(target + ".gz")
    # Files of an earlier build that this one no longer serves.
    keep = set(served) | {n + ".gz" for n in served}
    for name in os.listdir(args.site):
        path = os.path.join(args.site, name)
        if name not in keep and os.path.isfile(path):
            os.remove(path)
    with open(os.path.join(args.site, "VERSION"), "w", encoding="utf-8") as f:
        f.write(version + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
