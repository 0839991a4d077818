#!/usr/bin/env python3
"""Memory of a room on its own, without its players' connections: one server holds MATCHES
four-seat matches of computer clients (`bots`), is killed with SIGKILL together with the clients,
and a fresh server takes every room over from Redis with nobody connected. Prints the fresh
server's resident memory idle (on an empty Redis) and once it holds the rooms, the difference per
room, and the first server's resident memory per room with its four connections (the same
measure as load.py's kb_per_room), so that the connections' share is the rest.

    bench/online/memory.py PROGRAM [--matches N] [--server-core C] [--redis-core C]
                           [--bot-cores A-B] [--bot-processes P]
"""
import argparse
import json
import os
import signal
import socket
import subprocess
import tempfile
import threading
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_redis(core, tmp):
    port = free_port()
    p = subprocess.Popen(["taskset", "-c", core, "redis-server", "--port", str(port), "--bind",
                          "127.0.0.1", "--save", "", "--appendonly", "no", "--dir", tmp,
                          "--maxclients", "1000"], stdout=subprocess.DEVNULL)
    time.sleep(0.3)
    return p, port


class Server:
    """`serve` with a stats line a second; `last` is the latest line."""

    def __init__(self, a, rport, name, extra=()):
        self.p = subprocess.Popen(["taskset", "-c", a.server_core, a.program, "serve", "--listen",
                                   "127.0.0.1:0", "--redis", f"redis://127.0.0.1:{rport}", "--name",
                                   name, "--stats-ms", "1000", *extra],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.port = int(self.p.stdout.readline().split()[2].rsplit(":", 1)[1])
        self.last = None
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.p.stderr:
            try:
                self.last = json.loads(line)
            except ValueError:
                pass

    def settled(self, seconds):
        """The stats line once the room count stayed the same for SECONDS."""
        while self.last is None:
            time.sleep(0.1)
        rooms, since = self.last["rooms"], time.time()
        while time.time() - since < seconds:
            time.sleep(0.5)
            if self.last["rooms"] != rooms:
                rooms, since = self.last["rooms"], time.time()
        return self.last


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program")
    ap.add_argument("--matches", type=int, default=4900)
    ap.add_argument("--server-core", default="2")
    ap.add_argument("--redis-core", default="3")
    ap.add_argument("--bot-cores", default="4-11")
    ap.add_argument("--bot-processes", type=int, default=8)
    a = ap.parse_args()
    # Nobody moves for the seats once their players are gone: the rooms stay as they were.
    still = ["--turn-ms", "600000", "--round-pause-ms", "60000"]
    with tempfile.TemporaryDirectory() as tmp:
        empty, eport = start_redis(a.redis_core, tmp)
        idle = Server(a, eport, "idle", still)
        idle_kb = idle.settled(2)["rss_kb"]
        idle.p.kill()
        empty.kill()
        redis, rport = start_redis(a.redis_core, tmp)
        first = Server(a, rport, "first", ["--quick-wait-ms", "60000"])
        base_kb = first.settled(1)["rss_kb"]
        per = a.matches // a.bot_processes
        bots = [subprocess.Popen(["taskset", "-c", a.bot_cores, a.program, "bots", "--server",
                                  f"ws://127.0.0.1:{first.port}", "--players", "4", "--matches",
                                  str(per), "--concurrency", str(per), "--think-ms", "1000",
                                  "--ramp-ms", "15000", "--timeout-seconds", "120"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                for _ in range(a.bot_processes)]
        held = first.settled(3)
        first.p.send_signal(signal.SIGKILL)
        for b in bots:
            b.kill()
        for b in bots:
            b.wait()
        # The leases run out; a fresh server takes every room over.
        time.sleep(4)
        second = Server(a, rport, "second", still)
        took = second.settled(3)
        second.p.kill()
        redis.kill()
        print(json.dumps({
            "rooms_held": held["rooms"],
            "kb_per_room_with_connections": round((held["rss_kb"] - base_kb) / held["rooms"], 2),
            "idle_server_kb": idle_kb,
            "rooms_taken_over": took["rooms"],
            "taken_over_server_kb": took["rss_kb"],
            "kb_per_room_alone": round((took["rss_kb"] - idle_kb) / max(1, took["rooms"]), 2),
        }))


if __name__ == "__main__":
    main()
