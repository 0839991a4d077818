#!/usr/bin/env python3
"""A person's quick match online, end to end: a real redis-server and `vorna-korvel serve` on
free loopback ports, the desktop game under Xvfb pointed at them with --server, and bot clients
(`vorna-korvel bots`). The server speaks wss:// with a certificate for localhost that an
authority made here signed; the game gets that authority with --ca-file on its first start and
from its settings after the restart (plain ws:// when the openssl command is missing). The player opens the menu's quick-match picture, types a display name on
the screen's keys, asks for a two-player table, and once a bot sits down plays the whole match
with keys (arrows, Enter, D, 1), killed and started again in the middle (it goes back to its
seat by itself), until the game writes that the match is over (--log-moves).

Exits 77 (skipped) when Xvfb, xdotool or redis-server is missing."""

import json
import os
import shutil
import socket
import subprocess
import sys
import time

import e2e_game as e2e


def sweep(g):
    """One pass of the person's keys over the whole hand: back to the first card, Enter on every
    card in turn (a card that may go is played, the others shake), then D (a draw, taken only on
    the person's turn) and 1 (the first suit, when a 7 was played). The focus stays where the
    last key left it, so a pass that tried only some cards would, as the hand grows, try the same
    few forever and the match need not end."""
    state = g.shot_state()
    hand = state["hands"][0] if state.get("hands") else 8
    keys = ["Left"] * (hand + 1) + ["Return", "Right"] * (hand + 1) + ["d", "1"]
    g.xdo("key", "--window", g.window, "--delay", "40", *keys, timeout=60)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def wait_port(port, proc, what, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            raise AssertionError(f"{what} ended ({proc.returncode})")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.1)
    raise AssertionError(f"{what} does not answer on port {port}")


def log_text(workdir):
    with open(os.path.join(workdir, "game.log")) as f:
        return f.read()


def orange_centre(p, y0, y1):
    """The middle of the quick-match picture (orange) in the window's rows y0..y1."""
    xs, ys = [], []
    for y in range(y0, y1, 4):
        for x in range(0, e2e.WIN_W, 4):
            r, g, b = p(x, y)[:3]
            if r > 200 and 90 < g < 170 and b < 90:
                xs.append(x)
                ys.append(y)
    e2e.check(len(xs) > 20, "the quick-match picture is on the menu")
    return sum(xs) // len(xs), sum(ys) // len(ys)


# The on-screen keys, in design points: the layout of the name page (10 keys of 25 points with
# 3 between, centred; the rows start 114 points under the top).
def key_point(row, index):
    left = e2e.VIS_W / 2 - (10 * 25 + 9 * 3) / 2
    return left + index * 28 + 12.5, e2e.VIS_H - 114 - (row + 1) * 28 + 12.5


def ok_point():
    left = e2e.VIS_W / 2 - (10 * 25 + 9 * 3) / 2
    wide = (10 * 25 + 9 * 3 - 9) / 4
    return left + 3 * (wide + 3) + wide / 2, e2e.VIS_H - 114 - 5 * 28 + 12.5


def make_certificate(workdir):
    """An authority and a server certificate it signed for localhost and 127.0.0.1; the paths
    (authority, certificate, key), or None without the openssl command."""
    if shutil.which("openssl") is None:
        return None
    key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    at = lambda name: os.path.join(workdir, name)
    ext = at("server.ext")
    with open(ext, "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n")
    for cmd in (["openssl", "req", "-x509", *key, "-days", "2", "-subj", "/CN=Test authority",
                 "-keyout", at("ca.key"), "-out", at("ca.pem")],
                ["openssl", "req", "-new", *key, "-subj", "/CN=localhost", "-keyout",
                 at("server.key"), "-out", at("server.csr")],
                ["openssl", "x509", "-req", "-in", at("server.csr"), "-CA", at("ca.pem"), "-CAkey",
                 at("ca.key"), "-CAcreateserial", "-days", "1", "-extfile", ext, "-out",
                 at("server.pem")]):
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return at("ca.pem"), at("server.pem"), at("server.key")


def run(exe, workdir):
    redis_port, server_port = free_port(), free_port()
    redis = subprocess.Popen(["redis-server", "--port", str(redis_port), "--bind", "127.0.0.1",
                              "--save", "", "--appendonly", "no"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    procs = [redis]
    bots = None
    g = None
    try:
        wait_port(redis_port, redis, "redis-server")
        tls = make_certificate(workdir)
        url = f"wss://localhost:{server_port}" if tls else f"ws://127.0.0.1:{server_port}"
        trust = ("--ca-file", tls[0]) if tls else ()
        # The person waits for a person as long as the test needs (no computer fills the seat
        # first); the computer seats of the bots' other table move at once.
        server = subprocess.Popen(
            [exe, "serve", "--listen", f"127.0.0.1:{server_port}", "--redis",
             f"redis://127.0.0.1:{redis_port}", "--name", "e2e", "--quick-wait-ms", "60000",
             "--computer-delay-ms", "50", "--round-pause-ms", "300",
             *(("--cert", tls[1], "--key", tls[2]) if tls else ())],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(workdir, "serve.log"), "w"))
        procs.append(server)
        wait_port(server_port, server, "the server")

        g = e2e.Game(exe, workdir, extra_args=("--server", url, *trust, "--log-moves"))
        band = (int(e2e.WIN_H * 0.62), int(e2e.WIN_H * 0.9))
        p = g.wait_for(lambda p: e2e.bluish(p(*e2e.px((e2e.VIS_W / 6 + 50, e2e.VIS_H / 2 + 40)))),
                       "the menu is shown")
        g.at_rest("the menu at rest")
        _, _, p = g.shot()
        x, y = orange_centre(p, *band)
        g.xdo("mousemove", "--window", g.window, str(x), str(y), "click", "1")
        # First use: the name page. "Zoe" on the screen's keys, then OK.
        g.at_rest("the name page at rest")
        for row, index in ((3, 0), (1, 8), (1, 2)):
            g.click(key_point(row, index))
            time.sleep(0.2)
        g.click(ok_point())
        # The quick-match page: two players.
        g.at_rest("the quick-match page at rest")
        g.click((e2e.VIS_W / 2 - 120, e2e.VIS_H / 2 - 20))
        time.sleep(1.5)
        g.shot()
        # Two bots ask for two-player tables: one sits with the person.
        bots = subprocess.Popen([exe, "bots", "--server", url, *trust, "--players", "2",
                                 "--matches", "1", "--json", "--timeout-seconds", "400"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        deadline = time.monotonic() + 60
        while "online: seat" not in log_text(workdir):
            e2e.check(time.monotonic() < deadline, "the person is seated at an online table")
            time.sleep(0.2)
        time.sleep(1.0)
        g.shot()
        # A few moves, then the game is killed and started again: it comes back to the seat by
        # itself (the menu opens quick match, the session resumes the room).
        for _ in range(2):
            sweep(g)
        if "online: match over" not in log_text(workdir):
            g.proc.kill()
            g.close()
            # The authority's file this time from the settings the first start kept.
            g = e2e.Game(exe, workdir, extra_args=("--server", url, "--log-moves"))
            deadline = time.monotonic() + 90
            while "online: seat" not in log_text(workdir):
                e2e.check(time.monotonic() < deadline, "back in the seat after a restart")
                time.sleep(0.2)
            time.sleep(1.0)
            g.shot()
        deadline = time.monotonic() + 420
        while "online: match over" not in log_text(workdir):
            e2e.check(time.monotonic() < deadline, "the online match ends")
            sweep(g)
        time.sleep(1.0)
        g.shot()
        line = [l for l in log_text(workdir).splitlines() if "online: match over" in l][-1]
        e2e.check("place " in line and " of 2" in line, f"a place of two: {line!r}")
        out, _ = bots.communicate(timeout=420)
        result = json.loads(out.strip().splitlines()[-1])
        e2e.check(result["failed"] == 0 and result["completed"] >= 1,
                  f"the bots' matches completed: {result}")
    finally:
        if g:
            g.close()
        if bots and bots.poll() is None:
            bots.kill()
        for proc in procs:
            proc.kill()
            proc.wait(10)


def main():
    if shutil.which("redis-server") is None:
        print("skipped: redis-server is not installed")
        return e2e.SKIP
    return e2e.main(run, prefix="vk-e2e-online-")


if __name__ == "__main__":
    sys.exit(main())
