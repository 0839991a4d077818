#!/usr/bin/env python3
"""Start-up time of the game against a minimal SDL program, measured in the same run under one X
display: a later start (resources in place) and a first start for each bucket (extraction
included), to the menu's first presented frame (VK_EXIT_AT_MENU=1). Prints medians.

usage: startup.py GAME MINIMAL_WINDOW [RUNS]   (needs DISPLAY, or starts Xvfb itself)"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def timed(cmd, env, before=None):
    if before:
        before()
    t = time.perf_counter()
    subprocess.run(cmd, env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - t


def main():
    game, minimal = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    xvfb = None
    # The game leaves right after presenting its first menu frame, like the minimal program
    # after its one frame.
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", VK_EXIT_AT_MENU="1")
    if not env.get("DISPLAY"):
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-noreset", "-displayfd", str(w), "-screen", "0", "2560x1600x24"],
                                pass_fds=(w,), stderr=subprocess.DEVNULL)
        os.close(w)
        env["DISPLAY"] = ":" + os.read(r, 64).decode().strip()
        os.close(r)
    work = tempfile.mkdtemp(prefix="vk-startup-")
    try:
        results = {}
        results["minimal SDL window"] = [timed([minimal], env) for _ in range(runs)]
        for bucket, size in (("res480", "480x320"), ("res1024", "1280x720"), ("res2048", "1920x1080")):
            data = os.path.join(work, bucket)
            cmd = [game, "--size", size, "--data-dir", data]
            results[f"first start {bucket}"] = [
                timed(cmd, env, lambda: shutil.rmtree(data, ignore_errors=True)) for _ in range(runs)]
            results[f"later start {bucket}"] = [timed(cmd, env) for _ in range(runs)]
            files = os.path.join(data, "Resources")
            results[f"bucket bytes {bucket} (MB)"] = [
                sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(files) for f in fs)
                / 1e6]
        base = statistics.median(results["minimal SDL window"])
        for name, values in results.items():
            m = statistics.median(values)
            if name.startswith("bucket"):
                print(f"{name:32s} {m:8.2f}")
            else:
                print(f"{name:32s} {m * 1000:8.1f} ms  ({m / base:4.2f} x minimal)")
    finally:
        shutil.rmtree(work, ignore_errors=True)
        if xvfb:
            xvfb.terminate()


if __name__ == "__main__":
    main()
