#!/usr/bin/env bash
# Installs what is needed, builds, makes a demo drive in ./demo-drive and
# runs zebscan on it, then shows the run log and the summary report.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEBSCAN_TESTS=OFF >/dev/null
cmake --build build

python3 scripts/make_demo_drive.py demo-drive
# The bundled test signatures (they know the EICAR test file only), named:
# a real setup uses the system ClamAV database or clamd instead.
signatures="$PWD/build/libexec/zebscan/signatures"
echo "== zebscan on the demo drive (final screen)"
status=0
# The uploads were written a moment ago: an upload changed within the settling
# time (its modification or change time, which no tool can set back) waits
# for the next run, so the demo judges them at once.
(cd demo-drive && ZEBSCAN_DRIVE_C="$PWD" ZEBSCAN_SIGNATURES="$signatures" ZEBSCAN_SETTLE_SECONDS=0 \
  ../build/bin/zebscan) ||
  status=$?
echo "== exit status: $status"
echo "== run log (demo-drive/RUZUVI/RUZUVI.LOG)"
tr -d '\r' < demo-drive/RUZUVI/RUZUVI.LOG
echo "== summary report (demo-drive/RUZUVI/ruzuvi.rpt)"
iconv -f CP437 -t UTF-8 demo-drive/RUZUVI/ruzuvi.rpt | tr -d '\r'
echo "== quarantine (demo-drive/QUARANT)"
ls -l demo-drive/QUARANT
