#!/usr/bin/env python3
"""Failover under load: Redis and two `serve` processes (A and B, each pinned to a core of its
own) and computer clients (`bots`, several processes on other cores) playing MATCHES four-seat
matches at a person's pace, the clients given both servers (A first). Once the matches run, A
is killed with SIGKILL: its rooms' leases run out, B takes them over (its orphan scan, or a
client's resume) and the clients reconnect to B. Prints how many rooms A held, the longest any
client waited from its lost connection to its match's next state (`longest_resume_ms`, the
time until the killed server's matches move again), the time until B held every room, and the
clients' round trips after the kill.

    bench/online/failover.py PROGRAM [--matches N] [--think-ms MS] [--a-core C] [--b-core C]
                             [--redis-core C] [--bot-cores LIST] [--bot-processes P]
                             [--seconds S]
"""
import argparse
import json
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


class Server:
    """`serve` with a stats line every 100 ms; `last` is the latest line."""

    def __init__(self, a, core, rport, name):
        self.p = subprocess.Popen(["taskset", "-c", core, a.program, "serve", "--listen",
                                   "127.0.0.1:0", "--redis", f"redis://127.0.0.1:{rport}",
                                   "--name", name, "--quick-wait-ms", "60000", "--stats-ms", "100",
                                   "--round-pause-ms", "1000"],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.port = int(self.p.stdout.readline().split()[2].rsplit(":", 1)[1])
        self.last = {"rooms": 0}
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.p.stderr:
            try:
                self.last = json.loads(line)
            except ValueError:
                pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program")
    ap.add_argument("--matches", type=int, default=4800)
    ap.add_argument("--think-ms", type=int, default=1000)
    ap.add_argument("--a-core", default="6")
    ap.add_argument("--b-core", default="14")
    ap.add_argument("--redis-core", default="7")
    ap.add_argument("--bot-cores", default="0,1,8-11")
    ap.add_argument("--bot-processes", type=int, default=8)
    ap.add_argument("--seconds", type=int, default=60)
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        rport = free_port()
        redis = subprocess.Popen(["taskset", "-c", a.redis_core, "redis-server", "--port",
                                  str(rport), "--bind", "127.0.0.1", "--save", "", "--appendonly",
                                  "no", "--dir", tmp, "--maxclients", "1000"],
                                 stdout=subprocess.DEVNULL)
        time.sleep(0.3)
        sa = Server(a, a.a_core, rport, "a")
        sb = Server(a, a.b_core, rport, "b")
        try:
            per = a.matches // a.bot_processes
            bots = [subprocess.Popen(["taskset", "-c", a.bot_cores, a.program, "bots", "--server",
                                      f"ws://127.0.0.1:{sa.port},ws://127.0.0.1:{sb.port}",
                                      "--players", "4", "--matches", str(per), "--concurrency",
                                      str(per), "--think-ms", str(a.think_ms), "--ramp-ms",
                                      str(int(a.seconds * 1000 * 0.3)), "--timeout-seconds",
                                      str(a.seconds), "--json"],
                                     stdout=subprocess.PIPE, text=True)
                    for _ in range(a.bot_processes)]
            # Every match started and played a while on A.
            time.sleep(a.seconds * 0.45)
            held = sa.last["rooms"]
            before_b = sb.last["rooms"]
            sa.p.send_signal(signal.SIGKILL)
            killed = time.monotonic()
            took = None
            while time.monotonic() - killed < a.seconds * 0.5:
                if took is None and sb.last["rooms"] >= before_b + held:
                    took = time.monotonic() - killed
                    break
                time.sleep(0.05)
            results = [json.loads(b.communicate()[0].strip().splitlines()[-1]) for b in bots]
            print(json.dumps({
                "rooms_on_a_when_killed": held,
                "rooms_on_b_before": before_b,
                "rooms_on_b_after": sb.last["rooms"],
                "longest_resume_ms": max(r["longest_resume_ms"] for r in results),
                "seconds_until_b_held_them_all": round(took, 2) if took is not None else None,
                "reconnects": sum(r["reconnects"] for r in results),
                "p99_ms": max(r["p99_ms"] for r in results),
            }))
        finally:
            for s in (sa, sb):
                if s.p.poll() is None:
                    s.p.kill()
            redis.kill()


if __name__ == "__main__":
    main()
