#!/usr/bin/env bash
# The command line as a user meets it: --help and --version answer on standard
# output with status 0; an unknown option is named on standard error with the
# usage line and status 2; --demo refuses a folder that is not empty; the tray
# program without a desktop says so and how to run without one.
#
#   command_line.sh ZELVAR_BINARY
set -euo pipefail

zelvar=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/zelvar-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "command_line: $*" >&2
  exit 1
}

# run ARGS...: status in $status, outputs in $work/out and $work/err
run() {
  status=0
  "$zelvar" "$@" >"$work/out" 2>"$work/err" || status=$?
}

run --help
((status == 0)) || fail "--help: status $status"
head -n1 "$work/out" | grep -q '^uso: zelvar \[--once \[--verbose\] \[--dry-run\] | --headless \[--verbose\] | --audit \[--json\] | --update | --demo PASTA \[--back-office firebird:SERVIDOR\] | --demo-paradox PASTA | --table ARQUIVO.DB | --help | --version\]$' ||
  fail "--help: no usage line"

run --version
((status == 0)) || fail "--version: status $status"
[[ $(<"$work/out") == "zelvar 2018.01.11" ]] || fail "--version printed '$(<"$work/out")'"

run --onse
((status == 2)) || fail "an unknown option: status $status"
grep -q 'opção desconhecida: --onse' "$work/err" || fail "an unknown option is not named"
grep -q '^uso: zelvar' "$work/err" || fail "an unknown option comes without the usage line"
[[ ! -s $work/out ]] || fail "an unknown option wrote to standard output"

mkdir "$work/taken"
echo "[BDados]" >"$work/taken/Tamborel.ini"
run --demo "$work/taken"
((status == 1)) || fail "--demo into a folder that is not empty: status $status"
grep -q 'não está vazia' "$work/err" || fail "--demo does not say why it refused"
[[ $(ls -A "$work/taken") == "Tamborel.ini" && $(<"$work/taken/Tamborel.ini") == "[BDados]" ]] ||
  fail "--demo touched a folder it refused"

status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$zelvar" >"$work/out" 2>"$work/err" || status=$?
((status == 1)) || fail "the tray program without a desktop: status $status"
grep -q 'zelvar --headless' "$work/err" || fail "without a desktop, --headless is not offered"
echo "command_line: passed"
