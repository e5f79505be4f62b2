#!/usr/bin/env bash
# Makes, once, a Debian 13 root holding that release's converter (ffmpeg 7.1) in the
# user's cache, kept across builds as the compiler cache is, and prints a folder of
# wrappers (ffmpeg, ffprobe) that run it without touching the system: put it first
# on PATH to run the program or its tests against that converter.
#   scripts/converter_root.sh        prints <cache>/tessaro/ffmpeg-7.1/bin
# The root is made by mmdebstrap (installed with apt-get when missing) into a
# temporary name and renamed when whole, so a failed or interrupted make leaves
# nothing half-made; once made, a run changes nothing.
set -euo pipefail

cache=${XDG_CACHE_HOME:-$HOME/.cache}/tessaro/ffmpeg-7.1
root=$cache/root
bin=$cache/bin
tools=(ffmpeg ffprobe)

ready() {
  [ -x "$root/usr/bin/ffmpeg" ] || return 1
  local t
  for t in "${tools[@]}"; do [ -x "$bin/$t" ] && [ -x "$cache/loader/$t" ] || return 1; done
}
if ready; then
  printf '%s\n' "$bin"
  exit 0
fi

# The loader takes its library folders as one list split at colons.
case "$cache" in
  *:*) echo "converter_root: the cache folder's path holds a colon, which a library path cannot: $cache" >&2; exit 1 ;;
esac

if ! command -v mmdebstrap >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || { echo "converter_root: need root or sudo to install mmdebstrap" >&2; exit 1; }
    SUDO=sudo
  fi
  echo "converter_root: installing mmdebstrap" >&2
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends mmdebstrap >/dev/null
fi

mkdir -p "$cache"
# One maker at a time; whatever a maker killed mid-way left under a temporary
# name is taken away by the next.
exec 9>>"$cache/.lock"
flock 9
if ready; then
  printf '%s\n' "$bin"
  exit 0
fi
rm -rf "$cache"/.root.* "$cache"/.bin.* "$cache"/.loader.*
tmp_root=$cache/.root.$$ tmp_bin=$cache/.bin.$$ tmp_loader=$cache/.loader.$$
trap 'rm -rf "$tmp_root" "$tmp_bin" "$tmp_loader"' EXIT

if [ ! -x "$root/usr/bin/ffmpeg" ]; then
  rm -rf "$root" "$bin" "$cache/loader"
  echo "converter_root: making a Debian 13 root with its ffmpeg in $root (a few minutes, once)" >&2
  if ! mmdebstrap --variant=apt --include=ffmpeg trixie "$tmp_root" >&2; then
    echo "converter_root: mmdebstrap could not make the root" >&2
    exit 1
  fi
  [ -x "$tmp_root/usr/bin/ffmpeg" ] || { echo "converter_root: the root made holds no usr/bin/ffmpeg" >&2; exit 1; }
  mv -T "$tmp_root" "$root"
fi

# The root's own loader and libraries: its libc with them. Its BLAS and LAPACK are
# reached through links to /etc/alternatives, which outside the root name the
# system's, and the sound library finds its common part through a search path
# fixed to /usr: their own folders come first.
loaders=("$root"/usr/lib/*-linux-gnu*/ld-linux*.so.[0-9])
[ -f "${loaders[0]}" ] || { echo "converter_root: the root holds no loader (usr/lib/<arch>/ld-linux*)" >&2; exit 1; }
libdir=$(dirname "${loaders[0]}")
libs=""
for d in "$libdir/blas" "$libdir/lapack" "$libdir/pulseaudio" "$libdir"; do
  [ -d "$d" ] && libs=${libs:+$libs:}$d
done

# A word of sh that stands for the text as it is (blanks, quotes, $() and all).
quoted() { printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"; }

# Each tool runs through a copy of the loader named after it: a process is known
# by its program file's name, and the program and its tests find their converter
# by that name.
mkdir -p "$tmp_bin" "$tmp_loader"
for t in "${tools[@]}"; do
  cp "${loaders[0]}" "$tmp_loader/$t"
  chmod 755 "$tmp_loader/$t"
  {
    echo '#!/bin/sh'
    echo "# Debian 13's $t, run through its root's own loader and libraries (scripts/converter_root.sh)."
    echo "exec $(quoted "$cache/loader/$t") --library-path $(quoted "$libs") $(quoted "$root/usr/bin/$t") \"\$@\""
  } > "$tmp_bin/$t"
  chmod 755 "$tmp_bin/$t"
done
rm -rf "$bin" "$cache/loader"
mv -T "$tmp_loader" "$cache/loader"
mv -T "$tmp_bin" "$bin"
printf '%s\n' "$bin"
