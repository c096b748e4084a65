#!/usr/bin/env bash
# Builds the Debian package (Release, installed below /usr) and checks it
# with lintian, which must find no error and no warning (the deliberate
# choices are overridden with their reasons: packaging/debian/
# lintian-overrides); the .deb is left in the build directory.
#   scripts/package.sh [VERSION] [BUILD_DIR]
# VERSION (a Debian version, which begins with a digit) is that of the
# package and of `zebscan --version`; without it both take the project's
# version, project(... VERSION ...) in CMakeLists.txt.
# It installs the Debian packages the build needs first (scripts/install-deps.sh),
# unless ZEBSCAN_SKIP_INSTALL_DEPS is set, as the package test does.
set -euo pipefail
cd "$(dirname "$0")/.."

[ -n "${ZEBSCAN_SKIP_INSTALL_DEPS:-}" ] || scripts/install-deps.sh
version=""
if [[ "${1:-}" =~ ^[0-9] ]]; then
  version=$1
  shift
fi
build=$(realpath -m "${1:-build-package}")

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEBSCAN_WERROR=ON \
  -DZEBSCAN_VERSION="$version" \
  -DZEBSCAN_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DZEBSCAN_SYSCONF_DIR=/etc -DZEBSCAN_SYSTEMD_UNIT_DIR=/lib/systemd/system >/dev/null
cmake --build "$build" -j "${JOBS:-2}"
rm -f "$build"/zebscan_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(echo "$build"/zebscan_*.deb)
echo "== $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends
echo "== lintian"
lintian --fail-on error,warning "$deb"
echo "lintian: no errors, no warnings"
