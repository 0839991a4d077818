#!/usr/bin/env bash
# Builds the headless layers and their tests for an ARM ABI with Debian's cross compilers and runs
# the tests under user-mode emulation (qemu-user-static), the JNI tests against that ABI's JVM.
# Then checks what the library the host loads exports.
#   scripts/cross-test.sh arm64|armhf [-j N] [-DVAR=VALUE ...]   (-D: passed to the configure)
# Installs what it needs from Debian's archive through scripts/setup.sh: the cross compilers, the
# ABI's multiarch libraries (SQLite, GoogleTest, the JVM) and the emulator. Installing the
# multiarch packages brings the build machine's matching packages (libc, the JDK) to the same
# version.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"

abi="${1:-}"
shift || true
jobs="$(nproc)"
defines=()
while [ $# -gt 0 ]; do
  case "$1" in
    -j) jobs="${2:?-j needs a number}"; shift 2 ;;
    -j*) jobs="${1#-j}"; shift ;;
    -D?*) defines+=("$1"); shift ;;
    *) echo "cross-test: unknown argument $1" >&2; exit 2 ;;
  esac
done
case "$abi" in
  arm64) triple=aarch64-linux-gnu ;;
  armhf) triple=arm-linux-gnueabihf ;;
  *) echo "usage: $0 arm64|armhf [-j N]" >&2; exit 2 ;;
esac
case "$jobs" in
  ''|*[!0-9]*) echo "cross-test: -j wants a number" >&2; exit 2 ;;
esac
preset="cross-$abi"

bash "$here/setup.sh" --arch "$abi" \
  crossbuild-essential-"$abi" qemu-user-static \
  libsqlite3-dev:"$abi" libgtest-dev:"$abi" libgmock-dev:"$abi" openjdk-17-jre-headless:"$abi"

cd "$root"
cmake --preset "$preset" "${defines[@]}"
cmake --build --preset "$preset" -j "$jobs"
# The emulator runs the ABI's programs; ctest and the discovery of the tests go through it.
ctest --preset "$preset" -j "$jobs"
# The library the host loads exports its entry points and nothing else.
bash "$here/check-exports.sh" "build/$preset/app/android/libvornakorvel.so" "$triple-nm"
