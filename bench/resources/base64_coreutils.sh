#!/usr/bin/env bash
# The coreutils baseline for BM_Base64Decode: decodes 12 MiB of Base64 (from 9 MiB of random
# bytes, the size the benchmark uses) with `base64 -d`, REPEATS times, and prints the median
# time and throughput. Usage: bench/resources/base64_coreutils.sh [REPEATS]
set -euo pipefail
repeats="${1:-9}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
head -c $((9 * 1024 * 1024)) /dev/urandom | base64 -w0 > "$tmp/text"
size=$(stat -c %s "$tmp/text")
times=()
for _ in $(seq "$repeats"); do
  start=$(date +%s%N)
  base64 -d < "$tmp/text" > /dev/null
  end=$(date +%s%N)
  times+=($(( (end - start) / 1000 )))
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (repeats + 1) / 2 ))p")
awk -v us="$median" -v n="$size" \
  'BEGIN { printf "base64 -d: %d bytes of text, median %.2f ms, %.0f MB/s\n", n, us / 1000, n / us }'
