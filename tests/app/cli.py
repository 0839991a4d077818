#!/usr/bin/env python3
"""The program's command line from outside, without a display: --version and --help exit 0 and
print on standard output only; a command line that is not understood prints one line and the
hint once and exits 2; without a display the game and the demo say so in one line, exit 1 at
once and leave a fresh home exactly as it was, while a screenshot is drawn off screen.

Usage: cli.py PROGRAM VERSION"""

import os
import shutil
import subprocess
import sys
import tempfile

# Generous: a start that spins instead of exiting is caught, a slow machine is not.
TIMEOUT = 30


def tree(root):
    found = []
    for base, dirs, files in os.walk(root):
        found += [os.path.relpath(os.path.join(base, n), root) for n in dirs + files]
    return sorted(found)


def main(program, version):
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory(prefix="vk-cli-") as home:
        for sub in ("data", "cache", "config", "runtime"):
            os.mkdir(os.path.join(home, sub))
        os.chmod(os.path.join(home, "runtime"), 0o700)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "VK_LOG")}
        env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_RUNTIME_DIR=os.path.join(home, "runtime"))
        before = tree(home)

        def run(args):
            return subprocess.run([program, *args], env=env, capture_output=True, text=True,
                                  timeout=TIMEOUT)

        # args, exit status, text that stdout starts with (None: stdout empty), stderr lines
        cases = [
            (["--version"], 0, f"vorna-korvel {version}\n", 0),
            (["-V"], 0, f"vorna-korvel {version}\n", 0),
            (["--help"], 0, "Usage: vorna-korvel ", 0),
            (["--lang", "fr", "-h"], 0, "Usage: vorna-korvel ", 0),
            (["simulate", "--help"], 0, "Usage: vorna-korvel simulate ", 0),
            (["--bogus"], 2, None, 2),
            (["--lang"], 2, None, 2),
            (["--size", "0x0"], 2, None, 2),
            (["--help=yes"], 2, None, 2),
            (["stray"], 2, None, 2),
            (["simulate", "--players", "9", "--matches", "1"], 2, None, 2),
            (["simulate", "--players", "2"], 2, None, 2),
            ([], 1, None, 1),
            (["--demo"], 1, None, 1),
            (["--lang", "fr", "--verbose"], 1, None, 1),
        ]
        for args, status, out, lines in cases:
            name = " ".join(args) or "(no arguments)"
            try:
                r = run(args)
            except subprocess.TimeoutExpired:
                failures.append(f"{name}: still running after {TIMEOUT} s")
                continue
            check(r.returncode == status, f"{name}: exit {r.returncode}, not {status}")
            if out is None:
                check(r.stdout == "", f"{name}: printed {r.stdout!r} on standard output")
            else:
                check(r.stdout.startswith(out), f"{name}: standard output {r.stdout[:80]!r}")
            err = r.stderr.splitlines()
            check(len(err) == lines, f"{name}: {len(err)} lines on standard error: {r.stderr!r}")
            if status == 2:
                check(r.stderr.count("--help'") == 1 and err[0].startswith("vorna-korvel"),
                      f"{name}: {r.stderr!r}")
            if status == 1:
                check("no display" in r.stderr, f"{name}: {r.stderr!r}")
        # A display that is named but does not answer: the window cannot open, and still
        # nothing is written.
        for args in ([], ["--demo"]):
            r = subprocess.run([program, *args], env=dict(env, DISPLAY=":997", SDL_AUDIODRIVER="dummy"),
                               capture_output=True, text=True, timeout=TIMEOUT)
            check(r.returncode == 1 and len(r.stderr.splitlines()) == 1 and
                  "no display" in r.stderr, f"DISPLAY=:997 {args}: {r.returncode} {r.stderr!r}")
        check(tree(home) == before, f"files appeared: {sorted(set(tree(home)) - set(before))}")

        def loaded_files():
            # What the loader wrote aside for the last run (one file per process), taken away.
            files = ""
            for name in os.listdir(home):
                if name.startswith("loaded."):
                    with open(os.path.join(home, name)) as f:
                        files += f.read()
                    os.remove(os.path.join(home, name))
            return files

        # A screenshot needs no display: drawn off screen, without a word on standard error. The
        # menu plays no sound, so the sound library is never loaded on the way (the loader's
        # list of the files it opened, written aside, says which were).
        shot = os.path.join(home, "menu.png")
        loaded = os.path.join(home, "loaded")
        r = subprocess.run([program, "--screenshot", shot, "--data-dir",
                            os.path.join(home, "shot-data")],
                           env=dict(env, SDL_AUDIODRIVER="dummy", LD_DEBUG="files",
                                    LD_DEBUG_OUTPUT=loaded),
                           capture_output=True, text=True, timeout=120)
        check(r.returncode == 0 and r.stderr == "", f"--screenshot: {r.returncode} {r.stderr!r}")
        with open(shot, "rb") as f:
            check(f.read(8) == b"\x89PNG\r\n\x1a\n", "--screenshot wrote no PNG")
        files = loaded_files()
        check("libSDL2-2.0.so" in files, "the loader's list of files is missing")
        check("libSDL2_mixer" not in files, "the sound library was loaded for the menu")
        # Nor online play's module and the libraries only it needs.
        for name in ("vorna-korvel-online", "libssl", "libcrypto", "libhiredis"):
            check(name not in files, f"{name} was loaded for the menu")
        # The menu's pictures are kept decoded beside them for the next start; the table's not.
        kept = [os.path.relpath(os.path.join(d, n), os.path.join(home, "shot-data"))
                for d, _, names in os.walk(os.path.join(home, "shot-data")) for n in names
                if n.endswith(".pixels")]
        check(any(k.endswith("menubg.png.pixels") for k in kept) and
              not any("/baraja/" in k for k in kept), f"kept pixels: {sorted(kept)}")
        # A later start reads them: its menu needs no picture decoder either (a BMP screenshot
        # needs no encoder).
        r = subprocess.run([program, "--screenshot", os.path.join(home, "menu.bmp"), "--data-dir",
                            os.path.join(home, "shot-data")],
                           env=dict(env, SDL_AUDIODRIVER="dummy", LD_DEBUG="files",
                                    LD_DEBUG_OUTPUT=loaded),
                           capture_output=True, text=True, timeout=120)
        check(r.returncode == 0 and r.stderr == "",
              f"--screenshot again: {r.returncode} {r.stderr!r}")
        files = loaded_files()
        check("libSDL2-2.0.so" in files and "libSDL2_image" not in files and
              "libSDL2_mixer" not in files, "a later start loaded a picture or sound library")

        # The online sub-commands load the module beside the program; a program without it says
        # so in one line.
        module = os.path.join(os.path.dirname(program), "vorna-korvel-online.so")
        if os.path.exists(module):
            for command in ("serve", "bots"):
                r = subprocess.run([program, command, "--help"],
                                   env=dict(env, LD_DEBUG="files", LD_DEBUG_OUTPUT=loaded),
                                   capture_output=True, text=True, timeout=TIMEOUT)
                files = loaded_files()
                check(r.returncode == 0 and r.stdout.startswith(f"usage: vorna-korvel {command}")
                      and "vorna-korvel-online.so" in files and "libssl" in files,
                      f"{command} --help: {r.returncode} {r.stdout[:60]!r} {r.stderr!r}")
            alone = os.path.join(home, "alone", "vorna-korvel")
            os.makedirs(os.path.dirname(alone))
            shutil.copy(program, alone)
            r = subprocess.run([alone, "serve", "--help"], env=env, capture_output=True, text=True,
                               timeout=TIMEOUT)
            check(r.returncode == 1 and r.stdout == "" and len(r.stderr.splitlines()) == 1 and
                  "online play cannot be loaded" in r.stderr,
                  f"serve without the module: {r.returncode} {r.stderr!r}")
            os.remove(alone)

        # A second copy on the same data directory says so in one line and stops, leaving the
        # first copy's files alone.
        import fcntl
        shared = os.path.join(home, "shot-data")
        with open(os.path.join(shared, "instance.lock"), "a") as held:
            fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
            settings = os.path.getmtime(os.path.join(shared, "settings.db"))
            r = subprocess.run([program, "--screenshot", shot + "2", "--data-dir", shared],
                               env=dict(env, SDL_AUDIODRIVER="dummy"),
                               capture_output=True, text=True, timeout=120)
            check(r.returncode == 1 and len(r.stderr.splitlines()) == 1 and
                  "another copy of the game is running" in r.stderr,
                  f"second copy: {r.returncode} {r.stderr!r}")
            check(not os.path.exists(shot + "2") and
                  os.path.getmtime(os.path.join(shared, "settings.db")) == settings,
                  "the second copy went on")

        # simulate runs without any display and writes its statistics.
        r = run(["simulate", "--players", "2", "--matches", "2", "--seed", "3"])
        check(r.returncode == 0 and "matches:" in r.stdout and r.stderr == "",
              f"simulate: {r.returncode} {r.stderr!r}")

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
