#!/usr/bin/env bash
# Installs every Debian 12 package the suite builds, tests, benchmarks and
# fuzzes with. Idempotent: apt-get runs only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential g++ cmake ninja-build ccache pkg-config make git
  libhdf5-dev libnexus-dev libgsl-dev
  libboost-dev libboost-serialization-dev libboost-filesystem-dev libboost-system-dev
  libssl-dev libmxml-dev zlib1g-dev liblapack-dev libblas-dev
  python3 python3-dev swig
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  python3-pytest python3-numpy python3-h5py python3-scipy
  gnuplot-nox
  openssl netbase tzdata
  clang libclang-rt-14-dev libomp-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# A fresh machine may have no package lists yet.
$SUDO apt-get update -qq || true
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
