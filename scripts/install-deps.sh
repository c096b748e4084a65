#!/usr/bin/env bash
# Installs the Debian packages the build, the tests (zstd, lz4, lzip, lzop, 7z, xz-utils,
# bzip2, ncompress, cpio, genisoimage and ar from binutils make the scanner's format
# fixtures; bsdtar, 7z, unzip, perl, jar and go write and read the archives of every
# ZIP writer for the archiver), the fuzz targets (clang-16 with its libFuzzer and sanitizer
# runtimes; libarchive-dev), the demo, the package (dpkg-dev, lintian), the benchmarks
# (clamav for clamscan, clamav-daemon and clamdscan for the clamd pipeline, strace) and
# the upload server test (pure-ftpd, curl as its client, openssl for its password) need.
# As root it runs apt-get; otherwise it prints the apt-get line to run.
# The tests and benchmarks start a clamd and an FTP server of their own: a ClamAV or
# pure-ftpd service package this script installs is left stopped and disabled, as the
# system was without it.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config clang clang-format libgtest-dev libgmock-dev
          libbenchmark-dev zlib1g-dev libbz2-dev liblzma-dev libzstd-dev liblz4-dev liblz-dev
          liblzo2-dev libarchive-dev libclamav-dev nlohmann-json3-dev nettle-dev zip unzip
          p7zip-full zstd lz4 lzip lzop xz-utils bzip2 ncompress cpio genisoimage binutils
          libarchive-tools perl openjdk-17-jdk-headless golang-go python3 tmux hyperfine strace
          clamav clamav-daemon clamdscan clamav-testfiles dpkg-dev lintian clang-16
          libclang-rt-16-dev pure-ftpd curl openssl)
# The packages among them (or pulled in by them) whose postinst starts and enables a service.
service_packages=(clamav-daemon clamav-freshclam pure-ftpd openbsd-inetd)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Install them with:"
  echo "  sudo apt-get install -y ${missing[*]}"
  exit 1
fi

new_services=()
for p in "${service_packages[@]}"; do
  installed "$p" || new_services+=("$p")
done

# invoke-rc.d and deb-systemd-invoke ask policy-rc.d before starting a service: where
# the system has none, one that refuses every start stands for the install's time.
policy=/usr/sbin/policy-rc.d
if [ ${#new_services[@]} -gt 0 ] && [ ! -e "$policy" ]; then
  trap 'rm -f "$policy"' EXIT
  printf '#!/bin/sh\n# install-deps.sh: no service starts while it installs\nexit 101\n' > "$policy"
  chmod 755 "$policy"
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"

# An existing policy-rc.d may have let a new service start, and the postinsts enable
# theirs at boot in any case: stop and disable what this install brought.
for p in "${new_services[@]}"; do
  installed "$p" || continue
  units=()
  while IFS= read -r file; do
    units+=("${file##*/}")
  done < <(dpkg-query -L "$p" | grep -E '^(/usr)?/lib/systemd/system/[^/]+\.(service|socket|timer)$' || true)
  if [ ${#units[@]} -gt 0 ]; then
    if [ -d /run/systemd/system ]; then
      systemctl stop "${units[@]}" > /dev/null 2>&1 || true
    fi
    deb-systemd-helper disable "${units[@]}" > /dev/null 2>&1 || true
  fi
  if [ -x "/etc/init.d/$p" ]; then
    [ -d /run/systemd/system ] || "/etc/init.d/$p" stop > /dev/null 2>&1 || true
    update-rc.d "$p" disable > /dev/null 2>&1 || true
  fi
  echo "install-deps: $p is installed with its system service stopped and disabled"
done
