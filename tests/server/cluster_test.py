#!/usr/bin/env python3
"""Two servers on a local Redis Cluster of three masters play four-seat quick matches of
computer clients (`bots`):

1. while they play, hash slots holding live rooms move from one master to another, key by key
   (CLUSTER SETSLOT ... IMPORTING / MIGRATING, MIGRATE, SETSLOT ... NODE): the servers meet ASK
   answers while a slot moves and MOVED answers after;
2. then one server is killed with SIGKILL in the middle of the matches.

Every match must complete, no write of a server may fail, and the servers must have followed
redirections (else the slots moved under nobody).

    cluster_test.py PROGRAM [MATCHES]
"""
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

CLI = "redis-cli"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cli(port, *args):
    r = subprocess.run([CLI, "-p", str(port), *map(str, args)], capture_output=True, text=True)
    return r.stdout.strip()


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def slot_of_bucket(bucket):
    return crc16(bucket.encode()) % 16384


def start_cluster(tmp, nodes=3):
    procs, ports = [], []
    for i in range(nodes):
        port, bus = free_port(), free_port()
        d = os.path.join(tmp, f"node{i}")
        os.makedirs(d)
        procs.append(subprocess.Popen(
            ["redis-server", "--port", str(port), "--cluster-port", str(bus), "--bind", "127.0.0.1",
             "--cluster-enabled", "yes", "--cluster-config-file", os.path.join(d, "nodes.conf"),
             "--cluster-node-timeout", "5000", "--dir", d, "--save", "", "--appendonly", "no",
             "--loglevel", "warning"], stdout=subprocess.DEVNULL))
        ports.append(port)
    for port in ports:
        for _ in range(100):
            if cli(port, "PING") == "PONG":
                break
            time.sleep(0.02)
        else:
            sys.exit("cluster_test: a redis-server did not start")
    r = subprocess.run([CLI, "--cluster", "create", *[f"127.0.0.1:{p}" for p in ports],
                        "--cluster-replicas", "0", "--cluster-yes"], capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit(f"cluster_test: the cluster was not created: {r.stdout[-500:]} {r.stderr[-500:]}")
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if all("cluster_state:ok" in cli(p, "CLUSTER", "INFO") for p in ports):
            return procs, ports
        time.sleep(0.05)
    sys.exit("cluster_test: the cluster did not become ready")


def node_ids(ports):
    return {p: cli(p, "CLUSTER", "MYID") for p in ports}


def master_of_slot(ports, slot):
    """The port of the master serving SLOT, as the first node sees it."""
    out = json.loads(subprocess.run([CLI, "-p", str(ports[0]), "--json", "CLUSTER", "SLOTS"],
                                    capture_output=True, text=True).stdout or "[]")
    for start, end, master, *_ in out:
        if start <= slot <= end:
            return int(master[1])
    return None


def start_server(program, seeds, name, tmp):
    err = open(os.path.join(tmp, f"serve-{name}.err"), "w")
    p = subprocess.Popen([program, "serve", "--listen", "127.0.0.1:0", "--redis",
                          "redis+cluster://" + ",".join(f"127.0.0.1:{s}" for s in seeds),
                          "--name", name, "--computer-delay-ms", "5", "--round-pause-ms", "5",
                          "--quick-wait-ms", "3000", "--lease-ms", "3000",
                          "--messages-per-second", "1000", "--stats-ms", "200"],
                         stdout=subprocess.PIPE, stderr=err, text=True)
    line = p.stdout.readline()
    if not line.startswith("listening on "):
        sys.exit(f"cluster_test: server {name} did not start: {line!r}")
    return p, int(line.split()[2].rsplit(":", 1)[1]), err.name


def last_stats(path):
    """The server's last line of counters."""
    last = {}
    with open(path) as f:
        for line in f:
            if line.startswith("{"):
                try:
                    last = json.loads(line)
                except ValueError:
                    pass
    return last


def lease_buckets(ports):
    """The buckets (hash tags) of every room lease in the cluster."""
    buckets = set()
    for p in ports:
        for key in cli(p, "--scan", "--pattern", "vk:{*}:lease:*").split():
            buckets.add(key[4:6])
    return buckets


def leases_of(ports, name):
    n = 0
    for p in ports:
        for key in cli(p, "--scan", "--pattern", "vk:{*}:lease:*").split():
            n += cli(p, "GET", key) == name
    return n


def move_slot(slot, source, target, ids, ports):
    """Moves SLOT from the master on port SOURCE to TARGET a key at a time, as a resharding
    does, with a pause between keys so that commands meet the slot half moved."""
    cli(target, "CLUSTER", "SETSLOT", slot, "IMPORTING", ids[source])
    cli(source, "CLUSTER", "SETSLOT", slot, "MIGRATING", ids[target])
    moved = 0
    while True:
        keys = cli(source, "CLUSTER", "GETKEYSINSLOT", slot, "1").split()
        if not keys:
            break
        cli(source, "MIGRATE", "127.0.0.1", target, "", 0, 5000, "KEYS", keys[0])
        moved += 1
        time.sleep(0.03)
    for p in [target, source] + [q for q in ports if q not in (source, target)]:
        cli(p, "CLUSTER", "SETSLOT", slot, "NODE", ids[target])
    return moved


def run_bots(program, urls, matches):
    return subprocess.Popen([program, "bots", "--server", ",".join(urls), "--players", "4",
                             "--matches", str(matches), "--concurrency", "20", "--think-ms", "20",
                             "--timeout-seconds", "200", "--json"],
                            stdout=subprocess.PIPE, text=True)


def check_bots(bots, matches, what):
    out, _ = bots.communicate(timeout=260)
    print(f"cluster_test: {what}:", out.strip())
    result = json.loads(out.strip().splitlines()[-1])
    if result["completed"] != matches or result["failed"] != 0:
        sys.exit(f"cluster_test: {what}: {result['completed']} of {matches} completed, "
                 f"{result['failed']} failed")


def wait_until(check, bots, seconds):
    deadline = time.monotonic() + seconds
    while bots.poll() is None and time.monotonic() < deadline:
        if check():
            return True
        time.sleep(0.02)
    return False


def main():
    program = sys.argv[1]
    matches = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    with tempfile.TemporaryDirectory(prefix="vk-cluster-test-") as tmp:
        nodes, ports = [], []
        servers = []
        try:
            nodes, ports = start_cluster(tmp)
            ids = node_ids(ports)
            a, pa, a_err = start_server(program, ports[:2], "a", tmp)
            b, pb, b_err = start_server(program, ports[1:], "b", tmp)
            servers = [a, b]
            urls = [f"ws://127.0.0.1:{pa}", f"ws://127.0.0.1:{pb}"]

            # 1. Slots with live rooms move while the matches go on.
            bots = run_bots(program, urls, matches)
            if not wait_until(lambda: len(lease_buckets(ports)) >= 3, bots, 60):
                sys.exit("cluster_test: no rooms were playing")
            moved_slots = 0
            for bucket in sorted(lease_buckets(ports))[:4]:
                slot = slot_of_bucket(bucket)
                source = master_of_slot(ports, slot)
                target = next(p for p in ports if p != source)
                keys = move_slot(slot, source, target, ids, ports)
                print(f"cluster_test: moved slot {slot} (bucket {bucket}, {keys} keys) "
                      f"from {source} to {target}")
                moved_slots += 1
            check_bots(bots, matches, "slots moved in the middle")
            time.sleep(0.5)  # a last line of counters
            redirections = sum(last_stats(e).get("redis_redirections", 0) for e in (a_err, b_err))
            failures = sum(last_stats(e).get("redis_failures", 0) for e in (a_err, b_err))
            print(f"cluster_test: {moved_slots} slots moved, {redirections} redirections followed, "
                  f"{failures} failed writes")
            if redirections == 0:
                sys.exit("cluster_test: the servers met no redirection: the slots moved under nobody")
            if failures:
                sys.exit(f"cluster_test: {failures} writes failed")

            # 2. One server is killed while it holds rooms.
            bots = run_bots(program, urls, matches)
            wait_until(lambda: leases_of(ports, "a") >= 3, bots, 60)
            held = leases_of(ports, "a")
            a.send_signal(signal.SIGKILL)
            a.wait()
            print(f"cluster_test: killed server a holding {held} rooms")
            check_bots(bots, matches, "a server killed in the middle")
            if held == 0:
                sys.exit("cluster_test: no room of server a was running when it was killed")
            if last_stats(b_err).get("redis_failures", 0):
                sys.exit("cluster_test: writes of server b failed")
        finally:
            for p in servers + nodes:
                if p.poll() is None:
                    p.kill()
                    p.wait()
    print("cluster_test: every match completed")


if __name__ == "__main__":
    main()
