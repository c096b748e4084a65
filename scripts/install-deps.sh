#!/usr/bin/env bash
# Installs the Debian packages the build, the tests (zstd, lz4, lzip, lzop and 7z make
# the scanner's format fixtures), the fuzz targets (clang-16 with its libFuzzer and
# sanitizer runtimes), the demo, the package (dpkg-dev, lintian) and the benchmarks
# (clamav for clamscan, strace) need.
# As root it runs apt-get; otherwise it prints the apt-get line to run.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config clang clang-format libgtest-dev libgmock-dev
          libbenchmark-dev zlib1g-dev libbz2-dev liblzma-dev libzstd-dev liblz4-dev liblz-dev
          liblzo2-dev libclamav-dev nlohmann-json3-dev nettle-dev zip unzip p7zip-full zstd lz4
          lzip lzop python3 tmux hyperfine strace
          clamav clamav-daemon clamav-testfiles dpkg-dev lintian clang-16 libclang-rt-16-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing packages. Install them with:"
  echo "  sudo apt-get install -y ${missing[*]}"
  exit 1
fi
