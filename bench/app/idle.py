#!/usr/bin/env python3
"""What the game costs while nobody plays, against a minimal SDL program that waits for events,
in the same run under one X display: CPU (user + system, % of one core) and wake-ups a second
(voluntary and involuntary context switches of all its threads) over a window of seconds, at the
menu, on a two-player table waiting for the human, on the table's leave board and on the menu
again. The game is driven with real X input (xdotool). Prints one line per place. (The cost of
our own code per frame while cards fly is measured by bench/engine's frame benchmark.)

The measured start has played before: the prepared first deal for a new player is switched off in
its store, as after a first game, since its hint arrow moves all the time by design.

With --redraw HZ the minimal program redraws its whole window HZ times a second instead of waiting
(the yardstick for a table that redraws at its turn bar's blink, 8 Hz); with --pin G,B the game
runs pinned to processor G and the minimal program to processor B (taskset), so that each one's
share of one core is read without the other's threads or the machine's load spreading it.
Software GL (llvmpipe) is asked for both.

usage: idle.py GAME MINIMAL_WINDOW [SECONDS] [--redraw HZ] [--pin G,B]
       (starts its own Xvfb; needs xdotool)"""

import math
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

WIN_W, WIN_H = 1280, 720
VIS_W = math.ceil(WIN_W * 320 / WIN_H)
VIS_H = 320.0
TICK = os.sysconf("SC_CLK_TCK")


def px(point):
    x, y = point
    return int(round(x * WIN_W / VIS_W)), int(round(WIN_H - y * WIN_H / VIS_H))


def sample(pid):
    """(cpu seconds so far, {thread id: (name, context switches so far)}) of `pid`."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / TICK
    threads = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            switches = 0
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
            threads[tid] = (name, switches)
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return cpu, threads


def measure(pid, seconds):
    """% of one core, wake-ups a second, and the threads that woke most, over `seconds`. A thread
    that ended during the window counts with what it had at the start of it; one that began counts
    whole."""
    c0, t0s = sample(pid)
    t0 = time.monotonic()
    time.sleep(seconds)
    c1, t1s = sample(pid)
    t = time.monotonic() - t0
    per = {}
    for tid, (name, n) in t1s.items():
        per[name] = per.get(name, 0) + n - t0s.get(tid, (name, 0))[1]
    top = sorted(per.items(), key=lambda kv: -kv[1])[:3]
    busiest = ", ".join(f"{name} {n / t:.1f}" for name, n in top if n > 0)
    return 100 * (c1 - c0) / t, sum(per.values()) / t, busiest


class Display:
    def __init__(self):
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-noreset", "-displayfd", str(w), "-screen", "0", "1920x1200x24"],
                                     pass_fds=(w,), stderr=subprocess.DEVNULL)
        os.close(w)
        self.name = ":" + os.read(r, 64).decode().strip()
        os.close(r)

    def close(self):
        self.xvfb.terminate()
        self.xvfb.wait(5)


def main():
    args = sys.argv[1:]
    redraw, pin = None, None
    if "--redraw" in args:
        i = args.index("--redraw")
        redraw = args[i + 1]
        del args[i:i + 2]
    if "--pin" in args:
        i = args.index("--pin")
        pin = args[i + 1].split(",")
        del args[i:i + 2]
    game, minimal = args[0], args[1]
    seconds = float(args[2]) if len(args) > 2 else 5.0
    pin_game = ["taskset", "-c", pin[0]] if pin else []
    pin_base = ["taskset", "-c", pin[1]] if pin else []
    display = Display()
    work = tempfile.mkdtemp(prefix="vk-idle-")
    env = dict(os.environ, DISPLAY=display.name, SDL_AUDIODRIVER="dummy", VK_SEED="7",
               XDG_CONFIG_HOME=os.path.join(work, "config"), LIBGL_ALWAYS_SOFTWARE="1")
    procs = []
    try:
        base = subprocess.Popen(pin_base + [minimal, *(["--redraw", redraw] if redraw else
                                                       ["--wait"])], env=env)
        procs.append(base)
        data = os.path.join(work, "data")
        # A first start writes the resources; the measured one is a later start.
        subprocess.run([game, "--size", f"{WIN_W}x{WIN_H}", "--data-dir", data], check=True,
                       env=dict(env, VK_EXIT_AT_MENU="1"), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        with sqlite3.connect(os.path.join(data, "settings.db")) as db:
            db.execute("INSERT INTO kv (key, value) VALUES ('smartwizard', '0') "
                       "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
        g = subprocess.Popen(pin_game + [game, "--lang", "en", "--size", f"{WIN_W}x{WIN_H}", "--data-dir",
                              data], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(g)

        def xdo(*args):
            return subprocess.run(["xdotool", *args], env=env, check=True, capture_output=True,
                                  text=True, timeout=30).stdout

        window = xdo("search", "--sync", "--onlyvisible", "--name", "Vorna-Korvel").split()[0]
        xdo("windowmove", window, "0", "0")
        time.sleep(2.0)

        def report(place):
            cpu, wake, busiest = measure(g.pid, seconds)
            bcpu, bwake, _ = measure(base.pid, seconds)
            print(f"{place:28s} game {cpu:6.2f} % cpu {wake:7.1f} wake-ups/s   "
                  f"minimal window {bcpu:5.2f} % cpu {bwake:5.1f} wake-ups/s"
                  f"   ratio {cpu / bcpu if bcpu > 0 else float('inf'):5.2f}"
                  f"   (game threads: {busiest or 'none'})", flush=True)

        report("menu")
        x, y = px((VIS_W / 6, VIS_H / 2))
        xdo("mousemove", "--window", window, str(x), str(y), "click", "1")
        time.sleep(4.0)  # the deal
        report("table, the human to play")
        xdo("key", "--window", window, "Escape")
        time.sleep(1.5)
        report("table, leave board")
        xdo("key", "--window", window, "Escape")
        time.sleep(1.5)
        report("table after the board")
    finally:
        for p in procs:
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        display.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
