#!/usr/bin/env python3
"""Two servers on one Redis play 200 four-seat quick matches of computer clients (`bots`); one
server is killed with SIGKILL in the middle. Every match must complete: the survivor takes the
dead server's rooms over from Redis and the clients resume their seats there.

    kill_test.py PROGRAM [MATCHES]
"""
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_redis(tmp):
    for _ in range(5):
        port = free_port()
        p = subprocess.Popen(["redis-server", "--port", str(port), "--bind", "127.0.0.1", "--save", "",
                              "--appendonly", "no", "--dir", tmp, "--loglevel", "warning"],
                             stdout=subprocess.DEVNULL)
        for _ in range(100):
            r = subprocess.run(["redis-cli", "-p", str(port), "PING"], capture_output=True, text=True)
            if "PONG" in r.stdout:
                return p, port
            time.sleep(0.02)
        p.kill()
    sys.exit("kill_test: redis-server did not start")


def start_server(program, redis_port, name):
    p = subprocess.Popen([program, "serve", "--listen", "127.0.0.1:0", "--redis",
                          f"redis://127.0.0.1:{redis_port}", "--name", name,
                          "--computer-delay-ms", "5", "--round-pause-ms", "5",
                          "--quick-wait-ms", "3000", "--lease-ms", "3000",
                          "--messages-per-second", "1000"],
                         stdout=subprocess.PIPE, text=True)
    line = p.stdout.readline()
    if not line.startswith("listening on "):
        sys.exit(f"kill_test: server {name} did not start: {line!r}")
    return p, int(line.split()[2].rsplit(":", 1)[1])


# How many rooms of the directory the server NAME holds the lease of, in one script call.
ROOMS_OF = ("local n = 0 for _, id in ipairs(redis.call('SMEMBERS', 'vk:rooms')) do "
            "if redis.call('GET', 'vk:lease:' .. id) == ARGV[1] then n = n + 1 end end return n")


def rooms_of(rport, name):
    out = subprocess.run(["redis-cli", "-p", str(rport), "EVAL", ROOMS_OF, "0", name],
                         capture_output=True, text=True).stdout.strip()
    return int(out) if out.isdigit() else 0


def wait_for_rooms_of(rport, name, wanted, bots, seconds):
    """Waits until server NAME holds WANTED rooms, the bots end, or SECONDS pass; returns how
    many it holds then."""
    deadline = time.monotonic() + seconds
    held = rooms_of(rport, name)
    while held < wanted and bots.poll() is None and time.monotonic() < deadline:
        time.sleep(0.02)
        held = rooms_of(rport, name)
    return held


def main():
    program = sys.argv[1]
    matches = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    with tempfile.TemporaryDirectory() as tmp:
        redis, rport = start_redis(tmp)
        servers = []
        try:
            a, pa = start_server(program, rport, "a")
            b, pb = start_server(program, rport, "b")
            servers = [a, b]
            bots = subprocess.Popen([program, "bots", "--server", f"ws://127.0.0.1:{pa},ws://127.0.0.1:{pb}",
                                     "--players", "4", "--matches", str(matches), "--concurrency", "25",
                                     # A budget for a loaded machine: a debug build in a full
                                     # parallel suite at load ~75 needed more than 120 s.
                                     "--timeout-seconds", "280", "--json"],
                                    stdout=subprocess.PIPE, text=True)
            # Kill the first server once matches are running on it: a few rooms whose lease it
            # holds. A fixed wait was too long for a fast build, whose 200 matches could all be
            # over before it ended.
            rooms = wait_for_rooms_of(rport, "a", wanted=3, bots=bots, seconds=60)
            a.send_signal(signal.SIGKILL)
            a.wait()
            print(f"kill_test: killed server a holding {rooms} rooms")
            out, _ = bots.communicate(timeout=330)
            print("kill_test:", out.strip())
            result = json.loads(out.strip().splitlines()[-1])
            if result["completed"] != matches or result["failed"] != 0:
                sys.exit(f"kill_test: {result['completed']} of {matches} completed, {result['failed']} failed")
            if rooms == 0:
                sys.exit("kill_test: no room of server a was running when it was killed")
        finally:
            for s in servers:
                if s.poll() is None:
                    s.kill()
                    s.wait()
            redis.kill()
            redis.wait()
    print("kill_test: every match completed")


if __name__ == "__main__":
    main()
