#!/usr/bin/env python3
"""Makes sound clips again under callers' environments that have changed them before, and
compares them byte for byte with the build's own: a home without the sound server's runtime
directory (the first run on a fresh machine), a display, a runtime directory of the session, and
the options sox and lame read from the environment.

Usage: sounds_environment.py BUILD_DIR SOURCE_DIR"""

import os
import subprocess
import sys
import tempfile

# The crowd's breathy voices draw noise from the C library's generator; a voice line and a
# synthesised effect stand for the rest.
CLIPS = ["snds/mp3/cheering.mp3", "snds/mp3/zarkun/_ha_wa7d.mp3", "snds/mp3/draw.mp3"]


def environments(root):
    """Each with its own empty home: a run leaves the sound server's runtime directory there."""
    base = {"PATH": os.environ.get("PATH", os.defpath), "LANG": "C.UTF-8"}
    runtime = os.path.join(root, "runtime")
    os.makedirs(runtime, mode=0o700)
    cases = {
        "a fresh home": {},
        "a desktop session": {"XDG_RUNTIME_DIR": runtime, "DISPLAY": ":9999",
                              "LANG": "fr_FR.UTF-8"},
        "tool options in the environment": {"SOX_OPTS": "--no-dither", "LAMEOPT": "-q 0",
                                            "TMPDIR": runtime},
    }
    for i, (what, extra) in enumerate(cases.items()):
        home = os.path.join(root, f"home{i}")
        os.makedirs(home, mode=0o700)
        yield what, dict(base, HOME=home, **extra)


def main(build, source):
    recipes = os.path.join(source, "assets", "sounds", "sounds.py")
    failed = []
    with tempfile.TemporaryDirectory(prefix="vk-snd-env-") as root:
        for what, env in environments(root):
            for clip in CLIPS:
                out = os.path.join(root, "out.mp3")
                r = subprocess.run([sys.executable, recipes, clip, out], env=env,
                                   capture_output=True, text=True)
                if r.returncode != 0:
                    failed.append(f"{clip} with {what}: exit {r.returncode}: {r.stderr[-500:]}")
                    continue
                with open(out, "rb") as a, \
                        open(os.path.join(build, "assets", "sounds", clip), "rb") as b:
                    same = a.read() == b.read()
                print(f"{clip} with {what}: {'same' if same else 'DIFFERS'}")
                if not same:
                    failed.append(f"{clip} with {what}: differs from the build's")
    for f in failed:
        print("FAIL:", f)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
