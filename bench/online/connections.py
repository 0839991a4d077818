#!/usr/bin/env python3
"""Memory of a connection on its own: one server (with Redis, each pinned to a core) is given
COUNT idle WebSocket connections from this script, first with the handshake only, then each
with its player's hello answered. Prints the server's resident memory idle, after the
handshakes and after the hellos, and the growth per connection at each step: the WebSocket and
socket state alone, then with the player's session (ids, name, rate buckets, the player table).
The kernel's socket buffers are not in the process' memory and not counted.

    bench/online/connections.py PROGRAM [--count N] [--server-core C] [--redis-core C]
"""
import argparse
import base64
import json
import os
import resource
import socket
import subprocess
import tempfile
import threading
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def frame(text):
    """A masked client text frame."""
    data = text.encode()
    mask = os.urandom(4)
    head = bytes([0x81])
    if len(data) < 126:
        head += bytes([0x80 | len(data)])
    else:
        head += bytes([0x80 | 126]) + len(data).to_bytes(2, "big")
    return head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data))


def read_until(sock, end):
    got = b""
    while not got.endswith(end):
        chunk = sock.recv(1)
        if not chunk:
            raise RuntimeError("the server closed a connection")
        got += chunk
    return got


def read_frame(sock):
    """One unmasked server frame's text (short frames only: a welcome)."""
    head = sock.recv(2, socket.MSG_WAITALL)
    n = head[1] & 0x7F
    if n == 126:
        n = int.from_bytes(sock.recv(2, socket.MSG_WAITALL), "big")
    return sock.recv(n, socket.MSG_WAITALL).decode()


class Server:
    def __init__(self, a, rport):
        self.p = subprocess.Popen(["taskset", "-c", a.server_core, a.program, "serve", "--listen",
                                   "127.0.0.1:0", "--redis", f"redis://127.0.0.1:{rport}",
                                   "--name", "conn", "--stats-ms", "500"],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.port = int(self.p.stdout.readline().split()[2].rsplit(":", 1)[1])
        self.lines = 0
        self.last = None
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.p.stderr:
            try:
                self.last = json.loads(line)
                self.lines += 1
            except ValueError:
                pass

    def settled(self):
        """Resident memory (KB) once three stats lines in a row agree."""
        seen = []
        at = self.lines
        while len(seen) < 3 or len(set(seen[-3:])) != 1:
            while self.lines == at:
                time.sleep(0.05)
            at = self.lines
            seen.append(self.last["rss_kb"])
        return seen[-1]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program")
    ap.add_argument("--count", type=int, default=19000)
    ap.add_argument("--server-core", default="2")
    ap.add_argument("--redis-core", default="3")
    a = ap.parse_args()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    with tempfile.TemporaryDirectory() as tmp:
        rport = free_port()
        redis = subprocess.Popen(["taskset", "-c", a.redis_core, "redis-server", "--port",
                                  str(rport), "--bind", "127.0.0.1", "--save", "", "--appendonly",
                                  "no", "--dir", tmp], stdout=subprocess.DEVNULL)
        time.sleep(0.3)
        server = Server(a, rport)
        try:
            idle_kb = server.settled()
            socks = []
            batch = 500
            for start in range(0, a.count, batch):
                part = []
                for _ in range(min(batch, a.count - start)):
                    s = socket.create_connection(("127.0.0.1", server.port))
                    key = base64.b64encode(os.urandom(16)).decode()
                    s.sendall((f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{server.port}\r\n"
                               "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                               f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n")
                              .encode())
                    part.append(s)
                for s in part:
                    if b" 101 " not in read_until(s, b"\r\n\r\n"):
                        raise RuntimeError("the server refused a WebSocket handshake")
                socks += part
            open_kb = server.settled()
            for start in range(0, len(socks), batch):
                part = socks[start:start + batch]
                for s in part:
                    s.sendall(frame(json.dumps({"t": "hello", "v": 1,
                                                "player": os.urandom(16).hex(),
                                                "token": os.urandom(16).hex()})))
                for s in part:
                    if json.loads(read_frame(s)).get("t") != "welcome":
                        raise RuntimeError("a hello was not welcomed")
            hello_kb = server.settled()
            n = len(socks)
            print(json.dumps({
                "connections": n,
                "idle_server_kb": idle_kb,
                "after_handshakes_kb": open_kb,
                "after_hellos_kb": hello_kb,
                "kb_per_connection_handshake": round((open_kb - idle_kb) / n, 3),
                "kb_per_connection_with_hello": round((hello_kb - idle_kb) / n, 3),
            }))
            for s in socks:
                s.close()
        finally:
            server.p.kill()
            redis.kill()


if __name__ == "__main__":
    main()
