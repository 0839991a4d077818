#!/usr/bin/env python3
"""The game as a desktop program under Xvfb, started as a newcomer would (a fresh home, the XDG
directories): a normal start prints nothing on standard error and its window has the class the
launcher entry names; settings go to the data directory and the resources to the cache; an old
resource tree in the data directory is moved to the cache once; a damaged picture of the cache
is written again with one warning and the menu is the same, pixel for pixel, as before.

Usage: e2e_desktop.py PROGRAM DESKTOP_ENTRY. Exits 77 (skipped) when Xvfb or xdotool is
missing."""

import configparser
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_game import read_png, start_xvfb  # noqa: E402

SKIP = 77
# A small window: the res1024 pictures (320 < 360 <= 768).
SIZE = "640x360"


def idat(path):
    """The decompressed image data of a PNG: equal data means equal pixels."""
    with open(path, "rb") as f:
        data = f.read()
    pos, chunks = 8, b""
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        if data[pos + 4:pos + 8] == b"IDAT":
            chunks += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    return zlib.decompress(chunks)


def same_pixels(a, b):
    if idat(a) == idat(b):
        return True
    (wa, ha, pa), (wb, hb, pb) = read_png(a), read_png(b)
    return (wa, ha) == (wb, hb) and all(pa(x, y) == pb(x, y) for y in range(ha) for x in range(wa))


def quiet(stderr):
    """Nothing, or the one warning of a machine without a sound device."""
    lines = stderr.splitlines()
    return not lines or (len(lines) == 1 and lines[0].startswith("audio: no sound device"))


def main(program, desktop_entry):
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            print(f"{tool} is missing; skipped")
            return SKIP
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(desktop_entry)
    wm_class = entry["Desktop Entry"]["StartupWMClass"]

    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    work = tempfile.mkdtemp(prefix="vk-e2e-desktop-")
    # A server that gave up without a display (its number taken meanwhile) is started again.
    for _ in range(4):
        xvfb, display = start_xvfb("1280x720")
        if display:
            break
        xvfb.terminate()
        xvfb.wait()
    if not display:
        print("FAIL: no X server answered")
        return 1
    try:
        home = os.path.join(work, "home")
        os.makedirs(home)
        # A newcomer's session: their own home, and the private runtime directory the login
        # manager makes for every session (the graphics stack asks for it).
        runtime = os.path.join(work, "run-user")
        os.makedirs(runtime, mode=0o700)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "SDL_", "VK_")) and k != "WAYLAND_DISPLAY"}
        env.update(HOME=home, DISPLAY=display, XDG_RUNTIME_DIR=runtime)
        data = os.path.join(home, ".local", "share", "vorna-korvel")
        cache = os.path.join(home, ".cache", "vorna-korvel")
        menubg = os.path.join(cache, "Resources", "res1024", "cmn", "menubg.png")

        # A normal start: the window appears with the entry's class; the menu is shown; the
        # window is closed the way a desktop closes it. Nothing is said on the way.
        shot = os.path.join(work, "signal.png")
        game = subprocess.Popen([program, "--size", SIZE], env=dict(env, VK_SIGNAL_SCREENSHOT=shot),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # xdotool's own --sync gives up at once when a window goes away under its search (a
        # loaded machine shows that often): look again until the window shows or a minute passes.
        deadline = time.monotonic() + 120
        while True:
            found = subprocess.run(["xdotool", "search", "--class", wm_class], env=env,
                                   capture_output=True, text=True, timeout=60)
            if (found.returncode == 0 and found.stdout.strip()) or game.poll() is not None \
                    or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        check(found.returncode == 0 and found.stdout.strip() != "",
              f"no window of class {wm_class}")
        deadline = time.monotonic() + 120
        while game.poll() is None and not os.path.exists(shot) and time.monotonic() < deadline:
            game.send_signal(signal.SIGUSR1)
            time.sleep(0.05)
        game.send_signal(signal.SIGTERM)
        out, err = game.communicate(timeout=60)
        check(game.returncode == 0, f"the game ended with {game.returncode}")
        check(quiet(err), f"a normal start printed on standard error: {err!r}")
        check(out == "", f"a normal start printed on standard output: {out!r}")
        check(os.path.isfile(os.path.join(data, "settings.db")), "no settings in the data dir")
        check(os.path.isfile(os.path.join(cache, "Resources", "res1024", "dot.png")),
              "the resources are not in the cache")
        check(not os.path.exists(os.path.join(data, "Resources")),
              "resources in the data directory")

        def menu(name):
            path = os.path.join(work, name)
            r = subprocess.run([program, "--size", SIZE, "--screenshot", path], env=env,
                               capture_output=True, text=True, timeout=60)
            check(r.returncode == 0 and os.path.isfile(path), f"{name}: exit {r.returncode}")
            return path, r.stderr

        before, err = menu("before.png")
        check(quiet(err), f"second start: {err!r}")

        # The layout of an older version: the resources in the data directory. They move to
        # the cache without a word and are not extracted again (the extraction would have
        # removed the extra file).
        shutil.move(os.path.join(cache, "Resources"), os.path.join(data, "Resources"))
        with open(os.path.join(data, "Resources", "kept.txt"), "w") as f:
            f.write("moved, not extracted again\n")
        moved, err = menu("moved.png")
        check(quiet(err), f"moving the old tree: {err!r}")
        check(not os.path.exists(os.path.join(data, "Resources")), "the old tree stayed")
        check(os.path.isfile(os.path.join(cache, "Resources", "kept.txt")),
              "the old tree was not moved as it was")
        check(same_pixels(before, moved), "the menu differs after the move")

        # Damage under a current marker: bytes changed, then cut short.
        for damage in ("changed", "cut"):
            with open(menubg, "r+b") as f:
                if damage == "changed":
                    f.seek(4000)
                    f.write(b"\0" * 64)
                else:
                    f.truncate(3000)
            repaired, err = menu(f"repaired-{damage}.png")
            lines = err.splitlines()
            warnings = [l for l in lines if not l.startswith("audio: no sound device")]
            check(len(warnings) == 1 and "cmn/menubg.png" in warnings[0],
                  f"{damage}: not one warning about the picture: {err!r}")
            check(same_pixels(before, repaired), f"{damage}: the repaired menu differs")
        again, err = menu("again.png")
        check(quiet(err), f"the start after the repair: {err!r}")
        check(same_pixels(before, again), "the menu differs after the repair")
    finally:
        xvfb.terminate()
        xvfb.wait()
        if not failures:
            shutil.rmtree(work, ignore_errors=True)

    for f in failures:
        print("FAIL:", f)
    if failures:
        print("files kept in", work)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
