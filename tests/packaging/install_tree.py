#!/usr/bin/env python3
"""Installs the build into a temporary prefix, as a package would, and checks the tree: the
program, the manual page, the licences, the icons, the launcher entry and the metainfo, both
validators on the installed files, the fonts' licences, and the installed program's version.

Usage: install_tree.py BUILD_DIR SOURCE_DIR"""

import configparser
import os
import re
import shutil
import subprocess
import sys
import tempfile

APP_ID = "org.vornakorvel.VornaKorvel"


def run(*args, **kw):
    return subprocess.run(list(args), capture_output=True, text=True, **kw)


def main(build, source):
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory(prefix="vk-install-") as prefix:
        r = run("cmake", "--install", build, "--prefix", prefix)
        if r.returncode != 0:
            print(r.stdout, r.stderr)
            return 1
        share = os.path.join(prefix, "share")
        doc = os.path.join(share, "doc", "vorna-korvel")
        program = os.path.join(prefix, "bin", "vorna-korvel")
        expected = [
            program,
            os.path.join(share, "man", "man6", "vorna-korvel.6"),
            os.path.join(doc, "LICENSE"),
            os.path.join(doc, "README.md"),
            os.path.join(share, "applications", APP_ID + ".desktop"),
            os.path.join(share, "metainfo", APP_ID + ".metainfo.xml"),
            os.path.join(share, "icons", "hicolor", "scalable", "apps", APP_ID + ".svg"),
        ] + [os.path.join(share, "icons", "hicolor", f"{s}x{s}", "apps", APP_ID + ".png")
             for s in (48, 64, 128, 256)]
        for path in expected:
            check(os.path.isfile(path), f"missing {os.path.relpath(path, prefix)}")
        check(os.access(program, os.X_OK), "the program is not executable")
        check(not os.path.exists(os.path.join(share, "doc", "VornaKorvel")),
              "a documentation folder named after the CMake project")

        # The installed program names the version that the metainfo releases.
        r = run(program, "--version")
        check(r.returncode == 0 and r.stderr == "", f"--version: {r.returncode} {r.stderr!r}")
        version = r.stdout.split("\n", 1)[0].split(" ")[-1]
        # The installed program finds its online module in the library folder.
        if os.path.exists(os.path.join(build, "app", "vorna-korvel-online.so")):
            modules = [os.path.join(d, n) for d, _, names in os.walk(prefix) for n in names
                       if n == "vorna-korvel-online.so"]
            check(len(modules) == 1 and os.path.basename(os.path.dirname(modules[0])) ==
                  "vorna-korvel", f"the online module is installed at {modules}")
            r = run(program, "serve", "--help")
            check(r.returncode == 0 and r.stdout.startswith("usage: vorna-korvel serve"),
                  f"installed serve --help: {r.returncode} {r.stderr!r}")
        with open(os.path.join(share, "metainfo", APP_ID + ".metainfo.xml"), encoding="utf-8") as f:
            metainfo = f.read()
        check(f'<release version="{version}"' in metainfo,
              f"the metainfo does not release version {version}")
        check("LicenseRef-proprietary" not in metainfo and "MIT" in metainfo,
              "the metainfo's project licence")
        for tag in ("<screenshots>", "<developer id=", "<content_rating"):
            check(tag in metainfo, f"the metainfo lacks {tag}")

        # The launcher entry starts the installed program, finds its icon and groups the window,
        # whose class the program sets to the entry's name.
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(os.path.join(share, "applications", APP_ID + ".desktop"))
        e = entry["Desktop Entry"]
        check(e.get("Exec", "").split(" ")[0] == "vorna-korvel", "Exec is not vorna-korvel")
        check(e.get("Icon") == APP_ID, "Icon is not the application id")
        check(e.get("StartupWMClass") == APP_ID, "StartupWMClass is not the window's class")
        with open(os.path.join(source, "app", "desktop", "DesktopGame.cpp"), encoding="utf-8") as f:
            check(f'kAppId[] = "{APP_ID}"' in f.read(), "the window's class is not the entry's name")

        for tool, args in (("desktop-file-validate",
                            [os.path.join(share, "applications", APP_ID + ".desktop")]),
                           ("appstreamcli", ["validate", "--no-net", "--explain",
                                             os.path.join(share, "metainfo",
                                                          APP_ID + ".metainfo.xml")])):
            if shutil.which(tool) is None:
                print(f"{tool} is missing: run scripts/setup.sh")
                return 77
            r = run(tool, *args)
            check(r.returncode == 0, f"{tool}: {r.stdout}{r.stderr}")

        if shutil.which("man"):
            r = run("man", "-l", "-P", "cat", os.path.join(share, "man", "man6", "vorna-korvel.6"),
                    env=dict(os.environ, MANWIDTH="80"))
            check(r.returncode == 0 and "simulate" in r.stdout and "XDG_CACHE_HOME" in r.stdout,
                  f"man -l: {r.stderr}")

        # Every packed font has its licence installed; and the check has teeth: without one
        # licence text it fails.
        checker = os.path.join(source, "tools", "check_font_licences.py")
        manifest = os.path.join(build, "assets", "manifests", "fonts.txt")
        licences = os.path.join(doc, "font-licenses")
        r = run(sys.executable, checker, manifest, licences)
        check(r.returncode == 0, f"font licences: {r.stdout}{r.stderr}")
        texts = sorted(os.listdir(licences)) if os.path.isdir(licences) else []
        check(len(texts) >= 1, "no font licence installed")
        if texts:
            os.remove(os.path.join(licences, texts[0]))
            r = run(sys.executable, checker, manifest, licences)
            check(r.returncode == 1 and "no licence text" in r.stdout,
                  "the font licence check passes with a licence missing")

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
