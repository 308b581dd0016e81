#!/usr/bin/env bash
# A run killed at every write it makes to a folder of Paradox tables (the
# journal's, then each block, index and header), followed by a start: the
# tables read back whole, and the next run leaves the folder exactly as a
# run that was never killed does. Every receipt is imported once.
#
#   paradox_kill.sh ZELVAR_BINARY KILL_ON_WRITE_LIBRARY
set -euo pipefail

zelvar=$(realpath "$1")
shim=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/zelvar-paradox-kill.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"

fail() {
  echo "paradox_kill: $*" >&2
  exit 1
}

# Every table as sorted CSV; the import record without its time of import.
tables() {
  local folder=$1 out=$2 table
  mkdir -p "$out"
  for table in "$folder"/retaguarda/*.DB; do
    "$zelvar" --table "$table" | sort >"$out/$(basename "$table").csv" || fail "$table does not read back"
  done
  if [[ -e $out/CupomImportadoDorvak.DB.csv ]]; then
    cut -d, -f1-4 "$out/CupomImportadoDorvak.DB.csv" >"$out/record" && mv "$out/record" "$out/CupomImportadoDorvak.DB.csv"
  fi
}

"$zelvar" --demo-paradox "$work/demo" >/dev/null 2>&1 || fail "no demo installation"
cp -a "$work/demo" "$work/clean"
(cd "$work/clean" && "$zelvar" --once >/dev/null 2>&1) || fail "the run without a kill failed"
tables "$work/clean" "$work/clean.csv"
receipts=$(($(wc -l <"$work/clean.csv/CupomImportadoDorvak.DB.csv") - 1))  # less the field names
((receipts > 5)) || fail "the clean run imported $receipts receipts"

kills=0
for ((write = 1; write < 200; write++)); do
  rm -rf "$work/run" "$work/run.csv"
  cp -a "$work/demo" "$work/run"
  status=0
  (cd "$work/run" && KILL_FOLDER="$work/run/retaguarda" KILL_AT_WRITE=$write LD_PRELOAD="$shim" \
    exec "$zelvar" --once >"$work/killed.log" 2>&1) &
  wait $! 2>/dev/null || status=$?  # quietly: the kill is the point
  if ((status != 137)); then
    ((status == 0)) || { cat "$work/killed.log" >&2; fail "write $write: status $status"; }
    break  # the run made fewer writes: every one was a kill point
  fi
  kills=$((kills + 1))
  # The start after the kill finishes or forgets the batch before reading.
  (cd "$work/run" && "$zelvar" --audit >"$work/audit.log" 2>&1) || true
  grep -q "^Estoque:" "$work/audit.log" || { cat "$work/audit.log" >&2; fail "write $write: the folder cannot be read"; }
  [[ ! -e $work/run/retaguarda/ZELVAR.JNL ]] || fail "write $write: the journal is still there after a start"
  if [[ -e $work/run/retaguarda/CupomImportadoDorvak.DB ]]; then
    recorded=$("$zelvar" --table "$work/run/retaguarda/CupomImportadoDorvak.DB" | tail -n +2 | wc -l)
    ((recorded == 0 || recorded == receipts)) || fail "write $write: $recorded of $receipts receipts recorded"
  fi
  (cd "$work/run" && "$zelvar" --once >"$work/after.log" 2>&1) ||
    { cat "$work/after.log" >&2; fail "write $write: the run after the kill failed"; }
  tables "$work/run" "$work/run.csv"
  diff -r "$work/clean.csv" "$work/run.csv" >&2 || fail "write $write: the folder differs from a run never killed"
done
((kills > 3)) || fail "only $kills kill points"
echo "paradox_kill: ok ($kills kill points)"
