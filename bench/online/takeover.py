#!/usr/bin/env python3
"""How long the other servers take to find and take over every room of a server killed with
SIGKILL when no client asks for its rooms (the orphan scan alone, shared among the live
servers).

    takeover.py PROGRAM [--servers N] [--matches M] [--cluster] [--runs K] [--kill sI]

N servers (default 3) on one Redis, or on a local Redis Cluster of three masters (--cluster),
start M four-seat quick matches of computer clients that think long (so that the rooms stay);
then the clients and the server holding the most rooms are killed together, and the leases of
the rooms it held are watched every 10 ms until every one of them names a live server. Prints
one JSON line per run: rooms, the killed server's rooms, milliseconds until all were taken.
"""
import argparse
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "server"))
import cluster_test as ct  # noqa: E402  (its cluster, ports and redis-cli helpers)

OWNERS = ("local out = {} for _, id in ipairs(redis.call('SMEMBERS', 'vk:rooms')) do "
          "out[#out + 1] = id .. '=' .. (redis.call('GET', 'vk:lease:' .. id) or '') end "
          "return out")


def owners(ports, cluster):
    """Room id -> the server named by its lease ('' when none)."""
    out = {}
    if not cluster:
        for line in ct.cli(ports[0], "EVAL", OWNERS, 0).split():
            room, _, owner = line.partition("=")
            out[room] = owner
        return out
    for p in ports:
        for key in ct.cli(p, "--scan", "--pattern", "vk:{*}:rooms").split():
            for room in ct.cli(p, "SMEMBERS", key).split():
                out[room] = ct.cli(p, "GET", f"vk:{{{room[:2]}}}:lease:{room}")
    return out


class Resp:
    """A bare Redis connection: pipelined commands, their replies (strings, integers, nil)."""

    def __init__(self, port):
        import socket
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.buf = b""

    def _line(self):
        while b"\r\n" not in self.buf:
            self.buf += self.sock.recv(65536)
        line, self.buf = self.buf.split(b"\r\n", 1)
        return line

    def _reply(self):
        line = self._line()
        kind, rest = line[:1], line[1:]
        if kind in (b"+", b"-"):
            return rest.decode()
        if kind == b":":
            return int(rest)
        if kind == b"$":
            n = int(rest)
            if n < 0:
                return None
            while len(self.buf) < n + 2:
                self.buf += self.sock.recv(65536)
            data, self.buf = self.buf[:n], self.buf[n + 2:]
            return data.decode()
        if kind == b"*":
            return [self._reply() for _ in range(int(rest))]
        raise ValueError(line)

    def pipeline(self, commands):
        out = b""
        for c in commands:
            out += b"*%d\r\n" % len(c)
            for a in c:
                a = str(a).encode()
                out += b"$%d\r\n%s\r\n" % (len(a), a)
        self.sock.sendall(out)
        return [self._reply() for _ in commands]


def lease_owners(conns, slot_node, rooms, cluster):
    """The server named by each room's lease (None when there is none)."""
    by_node = {}
    for r in rooms:
        key = f"vk:{{{r[:2]}}}:lease:{r}" if cluster else f"vk:lease:{r}"
        node = slot_node[ct.crc16(r[:2].encode()) % 16384] if cluster else 0
        by_node.setdefault(node, []).append((r, key))
    out = {}
    for node, pairs in by_node.items():
        got = conns[node].pipeline([["GET", k] for _, k in pairs])
        for (r, _), owner in zip(pairs, got):
            out[r] = owner
    return out


def share_hash(server, unit):
    """The server's rendezvous hash of a directory unit, as the server computes it."""
    h = 1469598103934665603
    for c in (server + "/" + unit).encode():
        h = ((h ^ c) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    h ^= h >> 33
    h = (h * 0xFF51AFD7ED558CCD) & 0xFFFFFFFFFFFFFFFF
    return h ^ (h >> 33)


def start_redis(tmp):
    port = ct.free_port()
    p = subprocess.Popen(["redis-server", "--port", str(port), "--bind", "127.0.0.1", "--save", "",
                          "--appendonly", "no", "--dir", tmp, "--loglevel", "warning"],
                         stdout=subprocess.DEVNULL)
    for _ in range(100):
        if ct.cli(port, "PING") == "PONG":
            return [p], [port]
        time.sleep(0.02)
    sys.exit("takeover: redis-server did not start")


def one_run(program, args):
    with tempfile.TemporaryDirectory(prefix="vk-takeover-") as tmp:
        procs, ports = ct.start_cluster(tmp) if args.cluster else start_redis(tmp)
        servers = {}
        try:
            url = ("redis+cluster://" + ",".join(f"127.0.0.1:{p}" for p in ports)
                   if args.cluster else f"redis://127.0.0.1:{ports[0]}")
            for i in range(args.servers):
                name = f"s{i}"
                p = subprocess.Popen([program, "serve", "--listen", "127.0.0.1:0", "--redis", url,
                                      "--name", name, "--quick-wait-ms", "1000",
                                      "--messages-per-second", "1000"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
                line = p.stdout.readline()
                servers[name] = (p, "ws://127.0.0.1:" + line.split()[2].rsplit(":", 1)[1])
            bots = subprocess.Popen([program, "bots", "--server",
                                     ",".join(u for _, u in servers.values()), "--players", "4",
                                     "--matches", str(args.matches), "--concurrency",
                                     str(args.matches), "--think-ms", "20000",
                                     "--timeout-seconds", "120", "--json"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline and len(owners(ports, args.cluster)) < args.matches:
                time.sleep(0.2)
            time.sleep(1.5)  # every room's lease renewed at least once
            held = owners(ports, args.cluster)
            count = {}
            for o in held.values():
                count[o] = count.get(o, 0) + 1
            victim = args.kill or max(servers, key=lambda n: count.get(n, 0))
            mine = [r for r, o in held.items() if o == victim]
            killed_at = time.monotonic()
            bots.send_signal(signal.SIGKILL)
            servers[victim][0].send_signal(signal.SIGKILL)
            servers[victim][0].wait()
            bots.wait()
            taken_ms = None
            conns = {p: Resp(p) for p in ports} if args.cluster else {0: Resp(ports[0])}
            slot_node = {}
            if args.cluster:
                for start, end, master, *_ in conns[ports[0]].pipeline([["CLUSTER", "SLOTS"]])[0]:
                    for slot in range(start, end + 1):
                        slot_node[slot] = int(master[1])
            while time.monotonic() - killed_at < 20:
                now = lease_owners(conns, slot_node, mine, args.cluster)
                if all(o not in (None, victim) for o in now.values()):
                    taken_ms = (time.monotonic() - killed_at) * 1000
                    break
                time.sleep(0.01)
            scanner = max(servers, key=lambda n: share_hash(n, ""))
            return {"rooms": len(held), "killed_rooms": len(mine), "servers": args.servers,
                    "killed_the_scanner": None if args.cluster else victim == scanner,
                    "cluster": args.cluster, "taken_ms": round(taken_ms) if taken_ms else None}
        finally:
            for p, _ in servers.values():
                if p.poll() is None:
                    p.kill()
                    p.wait()
            for p in procs:
                p.kill()
                p.wait()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program")
    ap.add_argument("--servers", type=int, default=3)
    ap.add_argument("--matches", type=int, default=60)
    ap.add_argument("--cluster", action="store_true")
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("--kill", help="the server to kill (s0, s1, ...; default: the one holding "
                                   "the most rooms)")
    args = ap.parse_args()
    for _ in range(args.runs):
        print(json.dumps(one_run(args.program, args)), flush=True)


if __name__ == "__main__":
    main()
