#!/usr/bin/env bash
# A local Redis Cluster of three (or more) masters on loopback, to try the servers' scale-out:
#
#   scripts/redis-cluster.sh [DIR [PORT...]]   starts the nodes (default /tmp/vk-cluster, ports
#                                              7000 7001 7002; each node's bus on PORT+10000),
#                                              joins them and prints the --redis address to give
#                                              every `vorna-korvel serve`
#   scripts/redis-cluster.sh stop [DIR]        ends the nodes started in DIR
#
# The nodes keep nothing on disk but their cluster files in DIR/PORT (no snapshots, no log of
# writes): a test cluster, not a production one.
set -euo pipefail

if [ "${1:-}" = stop ]; then
    dir=${2:-/tmp/vk-cluster}
    for pidfile in "$dir"/*/redis.pid; do
        [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null || true
    done
    exit 0
fi

dir=${1:-/tmp/vk-cluster}
[ $# -gt 0 ] && shift
ports=("$@")
[ ${#ports[@]} -gt 0 ] || ports=(7000 7001 7002)
[ ${#ports[@]} -ge 3 ] || { echo "redis-cluster.sh: a cluster needs three masters" >&2; exit 2; }

nodes=()
for port in "${ports[@]}"; do
    mkdir -p "$dir/$port"
    rm -f "$dir/$port/nodes.conf"
    redis-server --port "$port" --bind 127.0.0.1 --cluster-enabled yes \
        --cluster-config-file "$dir/$port/nodes.conf" --cluster-node-timeout 5000 \
        --dir "$dir/$port" --save '' --appendonly no --daemonize yes \
        --pidfile "$dir/$port/redis.pid" --logfile "$dir/$port/redis.log" --loglevel warning
    nodes+=("127.0.0.1:$port")
done
for port in "${ports[@]}"; do
    for _ in $(seq 100); do
        redis-cli -p "$port" PING 2>/dev/null | grep -q PONG && break
        sleep 0.05
    done
done
redis-cli --cluster create "${nodes[@]}" --cluster-replicas 0 --cluster-yes >"$dir/create.log"
for port in "${ports[@]}"; do
    for _ in $(seq 200); do
        redis-cli -p "$port" CLUSTER INFO | grep -q 'cluster_state:ok' && break
        sleep 0.05
    done
done
seeds=$(IFS=,; echo "${nodes[*]}")
echo "redis+cluster://$seeds"
