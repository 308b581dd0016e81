#!/usr/bin/env bash
# zelvar --table FILE.DB on copies of engine-written tables: a CSV on standard
# output (names, then one line per record, UTF-8, ISO dates, RFC 4180 quotes),
# status 0; a missing or truncated file named on standard error, status 1.
#
#   table_csv.sh ZELVAR_BINARY SAMPLES_FOLDER
set -euo pipefail

zelvar=$(realpath "$1")
samples=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/zelvar-table.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$samples"/db/ORDERS.DB "$samples"/db/AREACODES.DB "$samples"/db/CUSTOMER.DB "$samples"/db/CUSTOMER.MB "$work"/
chmod u+w "$work"/*

fail() {
  echo "table_csv: $*" >&2
  exit 1
}

# run ARGS...: status in $status, outputs in $work/out and $work/err
run() {
  status=0
  "$zelvar" "$@" >"$work/out" 2>"$work/err" || status=$?
}

run --table "$work/ORDERS.DB"
((status == 0)) || fail "ORDERS.DB: status $status: $(<"$work/err")"
[[ $(sed -n 1p "$work/out") == "Order No,Customer No,Sale Date,Ship Date,Ship VIA,Total Invoice,Amount Paid,Balance Due,Terms,Payment Method,Month" ]] ||
  fail "ORDERS.DB: header line '$(sed -n 1p "$work/out")'"
[[ $(sed -n 2p "$work/out") == "1001,1221,1988-04-03,1988-04-05,UPS,7320,7320,0,FOB,Credit,Apr" ]] ||
  fail "ORDERS.DB: first record '$(sed -n 2p "$work/out")'"
[[ $(sed -n 102p "$work/out") == "1103,3042,1989-07-12,1989-07-21,UPS,39797.7,39797.7,0,FOB,Credit,Jul" ]] ||
  fail "ORDERS.DB: record 101 '$(sed -n 102p "$work/out")'"
(($(wc -l <"$work/out") == 225)) || fail "ORDERS.DB: $(wc -l <"$work/out") lines"
[[ ! -s $work/err ]] || fail "ORDERS.DB: standard error '$(<"$work/err")'"

run --table "$work/AREACODES.DB"
((status == 0)) || fail "AREACODES.DB: status $status"
grep -qx '408,CA,San José' "$work/out" || fail "AREACODES.DB: no 'San José' in UTF-8"
grep -qx '201,NJ,"Hackensack, Jersey City (201/551 overlay)"' "$work/out" || fail "AREACODES.DB: a comma is not quoted"
(($(wc -l <"$work/out") == 371)) || fail "AREACODES.DB: $(wc -l <"$work/out") lines"

run --table "$work/CUSTOMER.DB"
((status == 0)) || fail "CUSTOMER.DB: status $status: $(<"$work/err")"
[[ $(sed -n 2p "$work/out") == "1,Luke,Justice,luke@fun.com,4-976 Sugarloaf Hwy,Santa Cruz,CA,94766,Small comment (less 100 symbols),1996-02-02" ]] ||
  fail "CUSTOMER.DB: first record '$(sed -n 2p "$work/out")'"
grep -q '^20,Trent,Romar,tromar@bellevue.org,PO Box Q-8874,Santa Cruz,CA,90427,,1996-04-08$' "$work/out" ||
  fail "CUSTOMER.DB: the last record with a NULL memo"

run --table "$work/NONE.DB"
((status == 1)) || fail "a missing file: status $status"
grep -q "$work/NONE.DB" "$work/err" || fail "a missing file is not named: '$(<"$work/err")'"
[[ ! -s $work/out ]] || fail "a missing file wrote to standard output"

truncate -s 5000 "$work/ORDERS.DB"
run --table "$work/ORDERS.DB"
((status == 1)) || fail "a truncated file: status $status"
grep -q "$work/ORDERS.DB.*truncado" "$work/err" || fail "a truncated file: '$(<"$work/err")'"
echo "table_csv: passed"
