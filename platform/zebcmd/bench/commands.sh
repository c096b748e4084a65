#!/bin/sh
# System calls and time of the built-ins the system runs most: a recursive
# bare listing, a delete, a copy into a directory and a sort, each on a
# scratch drive shaped like a work directory after an extraction.
#
#   platform/zebcmd/bench/commands.sh ZEBCMD [RUNS]
#
# ZEBCMD is a zebcmd from a Release build. Prints, per command, the total
# of system calls and the calls that path resolution makes (strace -c -f),
# then one hyperfine table (-N, no shell).
set -eu
zebcmd=$(cd "$(dirname "${1:?usage: commands.sh ZEBCMD [RUNS]}")" && pwd)/$(basename "$1")
runs=${2:-1000}
[ -x "$zebcmd" ] || { echo "no zebcmd at $1" >&2; exit 1; }

drive=$(mktemp -d)
trap 'rm -rf "$drive"' EXIT
mkdir -p "$drive/RUZUVI/TEMPDIR/SUB/DEEP" "$drive/QUARANT"
for i in $(seq 1 20); do
  printf 'x%.0s' $(seq 1 $i) > "$drive/RUZUVI/TEMPDIR/FILE$i.TXT"
  printf 'y' > "$drive/RUZUVI/TEMPDIR/SUB/S$i.DAT"
  printf 'z' > "$drive/RUZUVI/TEMPDIR/SUB/DEEP/D$i.DAT"
done
head -c 65536 /dev/urandom > "$drive/RUZUVI/UPLOAD.ZIP"
printf 'c.zip\r\nA.ZIP\r\nb.zip\r\n' > "$drive/RUZUVI/ruzuvi.ls0"
cd "$drive/RUZUVI"
export ZEBSCAN_DRIVE_C="$drive"

# Each line: a name, then the zebcmd line. The delete and the copy make
# their own input first, so every run does the same work.
set -- \
  'dir/b /a:-d /s' 'dir/b /a:-d /s \ruzuvi\tempdir\*.* > zeb1.lst' \
  'sort' 'sort /r < zeb1.lst > zeb2.lst' \
  'del' 'del \ruzuvi\tempdir\sub\deep\d1.dat' \
  'copy' 'copy C:\RUZUVI\UPLOAD.ZIP C:\QUARANT\ > nul'
"$zebcmd" /C 'dir/b /a:-d /s \ruzuvi\tempdir\*.* > zeb1.lst'

printf '%-32s %8s %8s %8s %8s\n' command calls fstatat readlink openat
while [ $# -gt 0 ]; do
  name=$1 line=$2; shift 2
  : > "$drive/RUZUVI/TEMPDIR/SUB/DEEP/D1.DAT"; rm -f "$drive/QUARANT/"*
  strace -c -f -o "$drive/strace.txt" "$zebcmd" /C "$line" > /dev/null
  awk -v name="$name" '
    $NF == "total" { total = $4 }
    $NF ~ /^(newfstatat|fstatat64|lstat|stat|statx)$/ { stat += $4 }
    $NF == "readlink" { rl = $4 }
    $NF ~ /^(openat|open)$/ { op = $4 }
    END { printf "%-32s %8d %8d %8d %8d\n", name, total, stat, rl, op }' "$drive/strace.txt"
done

bench() {  # NAME PREPARE LINE
  hyperfine -N -i --warmup 50 --runs "$runs" --prepare "$2" --export-markdown "$drive/one.md" \
    -n "$1" "$zebcmd /C '$3'" > /dev/null
  tail -n 1 "$drive/one.md" >> "$drive/commands.md"
}
printf '| Command | Mean [ms] | Min [ms] | Max [ms] |\n|:---|---:|---:|---:|\n' > "$drive/commands.md"
deep=$drive/RUZUVI/TEMPDIR/SUB/DEEP
bench 'dir/b /a:-d /s (60 files, 3 levels)' true 'dir/b /a:-d /s \ruzuvi\tempdir\*.* > zeb1.lst'
bench 'sort /r (60 lines)' true 'sort /r < zeb1.lst > zeb2.lst'
bench 'del (3 levels down)' "touch $deep/D1.DAT" 'del \ruzuvi\tempdir\sub\deep\d1.dat'
bench 'copy 64 KiB into a directory' "rm -f $drive/QUARANT/UPLOAD.ZIP" \
  'copy C:\RUZUVI\UPLOAD.ZIP C:\QUARANT\ > nul'
cut -d'|' -f1-5 "$drive/commands.md" | sed 's/$/|/'
