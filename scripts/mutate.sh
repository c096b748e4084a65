#!/usr/bin/env bash
# The safety rules held by mutations: each row of the table below breaks
# one rule of docs/safety.md in the source, rebuilds the one test program
# that holds the rule (with the programs it starts), and runs the tests
# named; a mutation that every one of them survives fails the script. Each file is copied before its
# mutation and put back after it (and on any exit), so the tree is left as
# it was found. Usage: scripts/mutate.sh [BUILD_DIR] (default build-test,
# configured and built already).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-test}"
[ -f "$build/build.ninja" ] || { echo "mutate.sh: $build is not a configured build" >&2; exit 2; }
export ZEBSCAN_CLAMD_CONF=/dev/null

# rule ~ file ~ text ~ mutated text ~ test program ~ gtest filter
# (texts with \n for a line break; each text occurs exactly once)
read -r -d '' mutations <<'TABLE' || true
the pin's change while read compares the size alone~platform/dos/upload_pin.cpp~return after.st_size == before.st_size &&~return after.st_size == before.st_size;\n  return~dos_test~UnchangedWhileRead.*:UploadPin*
the settling window accepts a future time~src/integrity/settling.cpp~return age < static_cast~return age >= 0 && age < static_cast~verdict_rules_test~SettlingTest.*
the setup check accepts a tool that exits 126~src/app/setup_check.cpp~if (status >= 126) {~if (status > 126) {~app_test~SetupCheckTest.*
the check before the quarantine copy~src/integrity/quarantine.cpp~    if (!stillTheExaminedFile(run, *original)) return;\n~\n~integrity_stage_test~QuarantineTest.*
the pin compared with the upload now~src/integrity/examined_upload.cpp~== *e.pin ? PinNow::kSame : PinNow::kChanged~== *e.pin ? PinNow::kSame : PinNow::kSame~integrity_stage_test~QuarantineTest.*
the verdict against the pin~src/integrity/archive_verdict.cpp~if (e.pinNow != PinNow::kChanged) return std::nullopt;~if (e.pinNow == PinNow::kChanged && false) return std::nullopt;\n  return std::nullopt;~verdict_rules_test~ArchiveVerdictTest.*
the exit status 2 of a run with something left~src/integrity/archive_verdict.cpp~if (o.unfinished) return kUnfinished;~if (o.unfinished && o.overOneUpload) return kUnfinished;~verdict_rules_test~ArchiveVerdictTest.*
the exit status 2 of an upload left untouched~src/integrity/archive_verdict.cpp~o.verdict == kLeftUntouched~o.verdict == kVerdictClean~verdict_rules_test~ArchiveVerdictTest.*
an upload not settled is judged~src/integrity/archive_verdict.cpp~    case PinState::kSettling:\n      why~    case PinState::kSettling:\n      return std::nullopt;\n      why~verdict_rules_test~ArchiveVerdictTest.*
nothing is clean without a pin~src/integrity/archive_verdict.cpp~if (e.pinState == PinState::kPinned) return keep();~if (e.pinState != PinState::kChangedWhileRead) return keep();~verdict_rules_test~ArchiveVerdictTest.*
a file named in the report with a count of 0 passes as clean~src/integrity/archive_verdict.cpp~if (shortfall.empty() && !named)~if (shortfall.empty() && (!named || true))~verdict_rules_test~ArchiveVerdictTest.*
a count above 0 with no file named passes an upload as clean~src/integrity/archive_verdict.cpp~if (e.scan->countInfected) {~if (e.scan->countInfected && !e.scan->coverage.found.empty()) {~verdict_rules_test~ArchiveVerdictTest.*
an archive with test errors is not moved~src/integrity/archive_verdict.cpp~if (!e.testProblems.empty()) return quarantine~if (e.testProblems.empty()) return quarantine~verdict_rules_test~ArchiveVerdictTest.*
a file missing from the extraction passes as examined~src/integrity/archive_verdict.cpp~if (extracted.files != evidence.listedFiles) {~if (extracted.files > evidence.listedFiles) {~verdict_rules_test~ArchiveVerdictTest.*
an upload cut short is kept, not left to resume~src/integrity/archive_verdict.cpp~if (e.examinedAs == ExaminedAs::kCutShortArchive) {~if (e.examinedAs == ExaminedAs::kArchive) {~verdict_rules_test~ArchiveVerdictTest.*
a resident child whose set-up failed exits 0~platform/dos/resident_program.cpp~::fchdir(fds[0]) != 0) _exit(127);~::fchdir(fds[0]) != 0) _exit(0);~dos_test~ResidentChildTest.*
a resident child that cannot start its program afresh exits 0~platform/dos/resident_program.cpp~lists.envp.data());\n    _exit(127);~lists.envp.data());\n    _exit(0);~zebcmd_e2e_test~ResidentInterpreter.AChildThatCannotStartAfreshExits127
the scanner opens what is not a regular file~platform/scan/file_check.cpp~if (!S_ISREG(before.st_mode)) {~if (S_ISLNK(before.st_mode)) {~scan_unit_test~FileCheckTest.*
the scanner hands over a file past the size limits~platform/scan/file_check.cpp~!beyond.empty()) {~beyond.empty() && false) {~scan_unit_test~FileCheckTest.*
the scanner looks past a directory it could not list~platform/scan/file_check.cpp~if (file.unlistedDirectory) {~if (file.unlistedDirectory && false) {~scan_unit_test~FileCheckTest.*
TABLE

saved=""
restore() {
  if [ -n "$saved" ]; then
    cp "$saved" "$file"
    rm -f "$saved"
    saved=""
  fi
}
trap restore EXIT INT TERM

# Replaces `from` by `to` in $file (\n in either a line break); fails
# unless `from` occurs exactly once.
apply() {
  python3 - "$file" "$1" "$2" <<'PY'
import sys
path, old, new = sys.argv[1:]
unescape = lambda t: t.replace("\\n", "\n")
old, new = unescape(old), unescape(new)
text = open(path).read()
if text.count(old) != 1:
    sys.exit(f"mutate.sh: {old!r} occurs {text.count(old)} times in {path}")
open(path, "w").write(text.replace(old, new))
PY
}

# The built test program named `program`: a unit test in unit-tests/, an
# end-to-end test beside its sources' build directory.
testProgram() {
  if [ -x "$build/unit-tests/$1" ]; then
    echo "$build/unit-tests/$1"
  else
    find "$build" -name "$1" -type f -perm -u+x -print -quit
  fi
}

survived=0
total=0
while IFS='~' read -r rule file from to program filter; do
  [ -n "$rule" ] || continue
  total=$((total + 1))
  saved="$(mktemp)"
  cp "$file" "$saved"
  apply "$from" "$to"
  if ! cmake --build "$build" --target "$program" >/dev/null 2>&1; then
    echo "mutate.sh: the mutation '$rule' does not build; fix its row" >&2
    survived=$((survived + 1))
  elif ! runner="$(testProgram "$program")" || [ -z "$runner" ]; then
    echo "mutate.sh: no test program $program in $build; fix the row of '$rule'" >&2
    survived=$((survived + 1))
  elif "$runner" --gtest_filter="$filter" >/dev/null 2>&1; then
    echo "SURVIVED: $rule ($file; $program $filter)"
    survived=$((survived + 1))
  else
    echo "caught:   $rule"
  fi
  restore
done <<<"$mutations"
# Built again unmutated, so that the build directory matches the tree.
programs=$(cut -d'~' -f5 <<<"$mutations" | sort -u | tr '\n' ' ')
# shellcheck disable=SC2086
cmake --build "$build" --target $programs >/dev/null
echo "mutate.sh: $((total - survived)) of $total mutations caught"
[ "$survived" -eq 0 ]
