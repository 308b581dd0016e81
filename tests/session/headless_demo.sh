#!/usr/bin/env bash
# zelvar --headless as a service runs it: in a fresh demo installation the
# first cycle runs at once (not after the first 30 seconds); SIGTERM says it
# is stopping, lets no further step or cycle start, and ends the program with
# status 0.
#
#   headless_demo.sh ZELVAR_BINARY
set -euo pipefail

zelvar=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/zelvar-headless.XXXXXX")
pid=
cleanup() {
  [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "headless_demo: $*" >&2
  [[ -f $work/run.log ]] && cat "$work/run.log" >&2
  exit 1
}

# wait_for SECONDS PATTERN: until the log holds a line matching PATTERN
wait_for() {
  local tenths=$(($1 * 10))
  while ((tenths-- > 0)); do
    grep -q "$2" "$work/run.log" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

"$zelvar" --demo "$work/demo" >/dev/null 2>&1 || fail "no demo installation"
cd "$work/demo"
"$zelvar" --headless --verbose 2>"$work/run.log" &
pid=$!

wait_for 20 '^Pré vendas (' || fail "the first cycle did not run at once"
! grep -q 'não disponíveis' "$work/run.log" || fail "a step is said to be missing"
kill -TERM "$pid"
status=0
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "still running 10 s after SIGTERM"
wait "$pid" || status=$?
pid=
((status == 0)) || fail "ended with status $status"
grep -q 'parada pedida' "$work/run.log" || fail "the stop was not acknowledged"
grep -q 'encerrado' "$work/run.log" || fail "the end was not said"
(($(grep -c '^Empresa (' "$work/run.log") == 1)) || fail "a second cycle ran"

# A stop asked for while a cycle runs ends it after the step in progress.
rm -f "$work/run.log"
"$zelvar" --headless --verbose 2>"$work/run.log" &
pid=$!
wait_for 20 '^Empresa (' || fail "the second program's first cycle did not start"
kill -TERM "$pid"
wait "$pid" || status=$?
pid=
((status == 0)) || fail "a stop mid-cycle ended with status $status"
(($(grep -c '^Empresa (' "$work/run.log") == 1)) || fail "a second cycle ran after the stop"
echo "headless_demo: passed"
