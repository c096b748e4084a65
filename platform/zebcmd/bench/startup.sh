#!/bin/sh
# Start-up cost of zebcmd, measured with hyperfine against /bin/true.
#
#   platform/zebcmd/bench/startup.sh BUILD_DIR [RUNS]
#
# BUILD_DIR is a Release build (cmake -DCMAKE_BUILD_TYPE=Release), where
# zebcmd is linked statically. Each command runs on a scratch drive C:
# without a shell (hyperfine -N). "zebcmd /C true" starts /bin/true through
# the interpreter: the interpreter replaces itself with the program, so its
# cost over plain /bin/true is what the interpreter adds to every program
# the system starts.
set -eu
build=${1:?usage: startup.sh BUILD_DIR [RUNS]}
runs=${2:-3000}
zebcmd=$(cd "$build" && pwd)/libexec/zebscan/zebcmd
[ -x "$zebcmd" ] || { echo "no zebcmd in $build" >&2; exit 1; }

drive=$(mktemp -d)
trap 'rm -rf "$drive"' EXIT
mkdir -p "$drive/RUZUVI"
cd "$drive/RUZUVI"
printf 'c.zip\r\nA.ZIP\r\nb.zip\r\n' > ruzuvi.ls0
export ZEBSCAN_DRIVE_C="$drive"

file "$zebcmd" | sed 's/^[^:]*: //' | cut -c1-80
hyperfine -N -i --warmup 100 --runs "$runs" --export-markdown "$drive/startup.md" \
  -n '/bin/true' '/bin/true' \
  -n 'zebcmd /C (empty line)' "$zebcmd /C" \
  -n 'zebcmd /C true' "$zebcmd /C true" \
  -n 'zebcmd /C del missing.lst > nul' "$zebcmd /C 'del missing.lst > nul'" \
  -n 'zebcmd /C sort < ruzuvi.ls0 > ruzuvi.lst' "$zebcmd /C 'sort < ruzuvi.ls0 > ruzuvi.lst'" \
  -n 'zebcmd /C dir/b C:\RUZUVI\*.ls0 > out.lst' "$zebcmd /C 'dir/b C:\\RUZUVI\\*.ls0 > out.lst'"
cat "$drive/startup.md"
