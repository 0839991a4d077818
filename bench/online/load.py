#!/usr/bin/env python3
"""Load of one game server: Redis and one `serve` process, each pinned to a core of its own, and
computer clients (`bots`, several processes on other cores) holding MATCHES four-seat matches at
once, each seat thinking THINK ms before each move (a person's pace). Prints the clients' p50/p99
move round trip, the server's messages a second, its memory per room and Redis commands per
move, from the server's counters (serve --stats-ms), the share of a core the server used, the
server's own part of a move (from the move to its states sent, Redis' answer included: the worst
second's p99 and the median second's), and what Redis did meanwhile (its share of a core,
commands a second). Extra `serve` options may follow `--serve-args`.

    bench/online/load.py PROGRAM [--matches N] [--think-ms MS] [--server-core C] [--redis-core C]
                         [--bot-cores A-B] [--bot-processes P] [--seconds S]
                         [--serve-args ARG...]
"""
import argparse
import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cpu_seconds(pid):
    """User + system time of a process so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def redis_commands(port):
    """Commands Redis has processed so far."""
    out = subprocess.run(["redis-cli", "-p", str(port), "INFO", "stats"], capture_output=True,
                         text=True).stdout
    for line in out.splitlines():
        if line.startswith("total_commands_processed:"):
            return int(line.split(":")[1])
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program")
    ap.add_argument("--matches", type=int, default=1000)
    ap.add_argument("--think-ms", type=int, default=1000)
    ap.add_argument("--server-core", default="2")
    ap.add_argument("--redis-core", default="3")
    ap.add_argument("--bot-cores", default="4-7")
    ap.add_argument("--bot-processes", type=int, default=4)
    ap.add_argument("--seconds", type=int, default=60)
    ap.add_argument("--serve-args", nargs=argparse.REMAINDER, default=[])
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        rport = free_port()
        redis = subprocess.Popen(["taskset", "-c", a.redis_core, "redis-server", "--port", str(rport),
                                  "--bind", "127.0.0.1", "--save", "", "--appendonly", "no",
                                  "--dir", tmp, "--maxclients", "1000"], stdout=subprocess.DEVNULL)
        time.sleep(0.3)
        server = subprocess.Popen(["taskset", "-c", a.server_core, a.program, "serve", "--listen",
                                   "127.0.0.1:0", "--redis", f"redis://127.0.0.1:{rport}",
                                   "--name", "load", "--quick-wait-ms", "60000", "--stats-ms", "1000",
                                   "--round-pause-ms", "1000"] + a.serve_args,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        port = int(server.stdout.readline().split()[2].rsplit(":", 1)[1])
        stats = []

        def read_stats():
            for line in server.stderr:
                try:
                    stats.append((time.time(), json.loads(line)))
                except ValueError:
                    pass
        threading.Thread(target=read_stats, daemon=True).start()
        time.sleep(1.5)
        base = stats[-1][1]
        per = a.matches // a.bot_processes
        bots = [subprocess.Popen(["taskset", "-c", a.bot_cores, a.program, "bots", "--server",
                                  f"ws://127.0.0.1:{port}", "--players", "4", "--matches", str(per),
                                  "--concurrency", str(per), "--think-ms", str(a.think_ms),
                                  "--ramp-ms", str(int(a.seconds * 1000 * 0.3)),
                                  "--timeout-seconds", str(a.seconds), "--json"],
                                 stdout=subprocess.PIPE, text=True) for _ in range(a.bot_processes)]
        # Let every match start, then watch a steady window.
        start = time.time()
        while time.time() - start < a.seconds * 0.4:
            time.sleep(1)
        s0t, s0 = stats[-1]
        c0 = cpu_seconds(server.pid)
        r0, q0 = cpu_seconds(redis.pid), redis_commands(rport)
        peak_rooms = s0["rooms"]
        time.sleep(a.seconds * 0.3)
        s1t, s1 = stats[-1]
        c1 = cpu_seconds(server.pid)
        r1, q1 = cpu_seconds(redis.pid), redis_commands(rport)
        window = sorted(s["move_p99_us"] for t, s in stats if s0t < t <= s1t)
        results = [json.loads(b.communicate()[0].strip().splitlines()[-1]) for b in bots]
        server.terminate()
        redis.terminate()
        dt = s1t - s0t
        moves = s1["moves"] - s0["moves"]
        out = {
            "matches_held": peak_rooms,
            "sessions": s0["sessions"],
            "p50_ms": max(r["p50_ms"] for r in results),
            "p99_ms": max(r["p99_ms"] for r in results),
            # Moves sent once every match had arrived (the ramp of connections over).
            "steady_p50_ms": max(r["steady_p50_ms"] for r in results),
            "steady_p99_ms": max(r["steady_p99_ms"] for r in results),
            "failed": sum(r["failed"] for r in results),
            "received_per_s": round((s1["received"] - s0["received"]) / dt),
            "sent_per_s": round((s1["sent"] - s0["sent"]) / dt),
            "moves_per_s": round(moves / dt),
            "redis_commands_per_move": round((s1["redis_commands"] - s0["redis_commands"]) / max(1, moves), 3),
            "kb_per_room": round((s0["rss_kb"] - base["rss_kb"]) / max(1, peak_rooms), 2),
            "server_rss_mb": round(s0["rss_kb"] / 1024, 1),
            "server_cpu_percent": round(100 * (c1 - c0) / dt, 1),
            "server_move_p99_ms_worst_second": round(window[-1] / 1000, 2) if window else None,
            "server_move_p99_ms_median_second": round(window[len(window) // 2] / 1000, 2) if window else None,
            "redis_cpu_percent": round(100 * (r1 - r0) / dt, 1),
            "redis_commands_per_s": round((q1 - q0) / dt),
        }
        print(json.dumps(out))


if __name__ == "__main__":
    main()
