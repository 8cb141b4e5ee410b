#!/usr/bin/env bash
# Installs what the Windows build and its tests need on top of the Linux build's
# packages: the mingw-w64 cross compiler (posix threads), wine to run what it
# builds, the tools that build Qt and libmodbus from Debian's source packages (and
# a deb-src entry for them beside the machine's own apt sources), and what the
# packing and the end-to-end run under a virtual X server use. Quiet and quick when
# nothing is missing.
set -euo pipefail
cd "$(dirname "$0")/../.."

PACKAGES=(
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64
  dpkg-dev autoconf automake libtool googletest
  jq zip unzip icoutils xdotool imagemagick x11-utils xvfb xauth fonts-noto-cjk fonts-dejavu-core
)

# Source packages come from the same archive as the machine's binary packages:
# each deb entry gets its deb-src twin.
if ! apt-get source --print-uris libmodbus >/dev/null 2>&1; then
  src_list=/etc/apt/sources.list.d/pid-tuner-deb-src.sources
  : >"$src_list.new"
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -e "$f" && "$f" != "$src_list" ]] || continue
    sed -n '/^Types:.*\bdeb\b/,/^$/p' "$f" | sed 's/^Types:.*/Types: deb-src/' >>"$src_list.new"
    echo >>"$src_list.new"
  done
  if [[ -f /etc/apt/sources.list ]]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >/etc/apt/sources.list.d/pid-tuner-deb-src.list || true
  fi
  mv "$src_list.new" "$src_list"
  apt-get update -qq
fi

bash scripts/install-deps.sh "${PACKAGES[@]}"
