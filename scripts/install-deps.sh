#!/usr/bin/env bash
# Installs the Debian packages the project needs, and those named as arguments; quiet
# and quick when nothing is missing.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config
  qtbase5-dev libqt5svg5 libqt5svg5-dev libqt5serialport5-dev
  libmodbus-dev nlohmann-json3-dev libcpp-httplib-dev libboost-dev zlib1g-dev
  libgtest-dev libbenchmark-dev libsimdjson-dev
  clang libclang-rt-14-dev
  xvfb xauth fonts-noto-cjk
  "$@"
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
