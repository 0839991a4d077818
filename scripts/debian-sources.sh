#!/usr/bin/env bash
# Unpacks Debian's source packages into a cache kept outside the tree, one folder per package and
# version, and prints the folder of each package named, one a line, in the order given. A package
# already unpacked at the archive's newest version is not fetched again.
#
#   scripts/debian-sources.sh libsdl2 libsdl2-image ...
#
# The sources come through a private apt configuration (deb-src lines for Debian's archive, its
# own lists and cache under the cache folder): the machine's own apt sources stay as they are.
# VK_DEBIAN_SOURCES names the cache (default: $XDG_CACHE_HOME/vorna-korvel-sources).
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 SOURCE-PACKAGE..." >&2; exit 2; }
root="${VK_DEBIAN_SOURCES:-${XDG_CACHE_HOME:-$HOME/.cache}/vorna-korvel-sources}"
command -v dpkg-source >/dev/null ||
  { echo "debian-sources: dpkg-source is missing: run scripts/setup.sh" >&2; exit 1; }

apt_dir="$root/apt"
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o "Dir::State::status=/dev/null" -o "Debug::NoLocking=1"
          -o "APT::Sandbox::User=$(id -un)")
if [ ! -s "$apt_dir/lists/.complete" ]; then
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  # The suites the machine installs from (Debian's own archive, its security and updates).
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
  cat > "$apt_dir/sources.list" <<EOF
deb-src http://deb.debian.org/debian $codename main
deb-src http://deb.debian.org/debian $codename-updates main
deb-src http://deb.debian.org/debian-security $codename-security main
EOF
  echo "debian-sources: reading Debian's source lists" >&2
  apt-get "${apt_opts[@]}" -qq update >&2
  date -u > "$apt_dir/lists/.complete"
fi

for p in "$@"; do
  v="$(apt-cache "${apt_opts[@]}" showsrc "$p" | sed -n 's/^Version: //p' | sort -V | tail -1)"
  [ -n "$v" ] || { echo "debian-sources: no source package $p" >&2; exit 1; }
  dest="$root/$p-$v"
  if [ ! -f "$dest/.complete" ]; then
    rm -rf "$dest" "$dest.work"
    mkdir -p "$dest.work"
    (cd "$dest.work" && apt-get "${apt_opts[@]}" -qq source "$p=$v" >/dev/null 2>source.log) ||
      { cat "$dest.work/source.log" >&2; exit 1; }
    tree="$(find "$dest.work" -mindepth 1 -maxdepth 1 -type d | head -1)"
    [ -n "$tree" ] || { echo "debian-sources: $p unpacked nothing" >&2; exit 1; }
    mv "$tree" "$dest"
    rm -rf "$dest.work"
    touch "$dest/.complete"
  fi
  echo "$dest"
done
