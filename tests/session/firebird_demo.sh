#!/usr/bin/env bash
# The whole cycle with the back office on Firebird: a demo installation made
# on an empty database of the test server, start-up and one cycle without a
# display, twice. The first run completes every step (status 0, no failure)
# and the second finds nothing changed; the receipts are marked imported at
# the point of sale and their stock movements are in the back office. After
# one run, the point of sale and the counter hold the same rows as those of a
# SQLite demo after one run. A database that already holds tables is refused
# and keeps them.
#
#   firebird_demo.sh ZELVAR_BINARY SOURCE_DIR
set -euo pipefail

if [[ -z ${ZELVAR_TEST_FIREBIRD_PORT:-} || -z ${ZELVAR_TEST_FIREBIRD_DIR:-} ]]; then
  echo "firebird_demo: no Firebird test server (ZELVAR_TEST_FIREBIRD_PORT)" >&2
  exit 77
fi
zelvar=$(realpath "$1")
server_script=$(realpath "$2/scripts/firebird-test-server.sh")
work=$(mktemp -d "${TMPDIR:-/tmp}/zelvar-fbdemo.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"

fail() {
  echo "firebird_demo: $*" >&2
  exit 1
}

database=$work/retaguarda.fdb
server_name=127.0.0.1/$ZELVAR_TEST_FIREBIRD_PORT:$database
"$server_script" create "$ZELVAR_TEST_FIREBIRD_DIR" "$ZELVAR_TEST_FIREBIRD_PORT" "$database" >/dev/null ||
  fail "no database on the test server"
# Prints the single value of a query on the back office.
back_office() {
  FIREBIRD=$ZELVAR_TEST_FIREBIRD_DIR FIREBIRD_LOCK=$ZELVAR_TEST_FIREBIRD_DIR/lock \
    isql-fb -quiet -user SYSDBA -password masterkey "$server_name" <<<"SET HEADING OFF; $1;" | tr -d ' \n'
}

export ZELVAR_BACK_OFFICE_PASSWORD=masterkey
"$zelvar" --demo "$work/demo" --back-office "firebird:$server_name" 2>"$work/demo.log" ||
  { cat "$work/demo.log" >&2; fail "no demo installation"; }
"$zelvar" --demo "$work/sqlite" 2>/dev/null || fail "no SQLite demo installation"

# A second demo on the same database is refused, and the tables stay.
status=0
"$zelvar" --demo "$work/again" --back-office "firebird:$server_name" 2>"$work/again.log" || status=$?
((status == 1)) || fail "a database with tables: status $status, expected 1"
grep -q "já tem tabelas" "$work/again.log" || { cat "$work/again.log" >&2; fail "the refusal does not say why"; }
[[ ! -e $work/again/aliases.ini ]] || fail "a refused demo wrote its alias file"

cd "$work/demo"
[[ ! -e confeccao.db ]] || fail "the back office is a SQLite file"
grep -q '^Tipo=Interbase$' Tamborel.ini || fail "Tamborel.ini does not say Interbase"
grep -qxF "Caminho=$server_name" Tamborel.ini || fail "Tamborel.ini does not name the database"
grep -qxF "SERVER NAME=$server_name" aliases.ini || fail "the alias Dorvak does not name the database"
products=$(back_office "SELECT count(*) FROM Cad_Produtos")
[[ $products == $(sqlite3 "$work/sqlite/confeccao.db" "SELECT count(*) FROM Cad_Produtos") ]] ||
  fail "the back office holds $products products, not as many as the SQLite demo's"
waiting() { sqlite3 paf.db "SELECT count(*) FROM ECF_Venda_Cabecalho WHERE Sincronizado IS NULL"; }
waiting_before=$(waiting)
((waiting_before > 0)) || fail "the demo has no receipt waiting"
stock_before=$(back_office "SELECT count(*) FROM Estoque")

for run in 1 2; do
  status=0
  "$zelvar" --once --verbose 2>"$work/run$run.log" || status=$?
  log=$(<"$work/run$run.log")
  if ((status != 0)) || [[ $log == *"não disponíveis"* ]] || grep -Eq '^[0-9]{4}-[0-9]{2}-[0-9]{2} ' <<<"$log"; then
    cat "$work/run$run.log" >&2
    fail "run $run: status $status, expected 0 with every step run and no failure"
  fi
  for step in Empresa Usuários Vendedores Produtos Vendas Estoque Clientes 'Pré vendas'; do
    grep -q "^$step (" "$work/run$run.log" || { cat "$work/run$run.log" >&2; fail "run $run: $step did not complete"; }
  done
  ((run == 2)) || { mkdir "$work/after-one-run" && cp paf.db balcao.db "$work/after-one-run/"; }
done
for step in Usuários Vendedores Clientes 'Pré vendas'; do
  grep -q "^$step (.*nada mudou" "$work/run2.log" || fail "the second run wrote $step again"
done

[[ $(waiting) == 0 ]] || fail "$(waiting) receipts are still waiting at the point of sale"
stock_after=$(back_office "SELECT count(*) FROM Estoque")
((stock_after > stock_before)) || fail "the back office got no stock movement ($stock_before, then $stock_after)"
((products > 20)) || fail "the demo has only $products products"
[[ $(sqlite3 paf.db "SELECT count(*) FROM Produto WHERE SincronizacaoDorvak IS NOT NULL") -gt 20 ]] ||
  fail "the products did not reach the point of sale"
[[ $(sqlite3 balcao.db "SELECT count(*) FROM Pre_Venda_Cabecalho WHERE PreVendaDorvak IS NOT NULL") -gt 0 ]] ||
  fail "no open order reached the counter"

# The same cycle on the SQLite demo leaves the same rows at the point of sale
# and the counter, engine-numbered IDs included. Times of day are those of each
# run and are left out.
cd "$work/sqlite"
"$zelvar" --once 2>"$work/sqlite-run.log" || { cat "$work/sqlite-run.log" >&2; fail "the SQLite demo's run failed"; }
rows() {
  sqlite3 -csv "$1" "SELECT * FROM \"$2\"" | sed -E 's/[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]+)?/T/g' | sort
}
compared=0
for file in paf.db balcao.db; do
  for table in $(sqlite3 "$file" "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"); do
    diff <(rows "$work/sqlite/$file" "$table") <(rows "$work/after-one-run/$file" "$table") >"$work/diff" ||
      { head -n 20 "$work/diff" >&2; fail "$file: $table differs from the SQLite demo's (< SQLite, > Firebird)"; }
    [[ $(sqlite3 "$file" "SELECT count(*) FROM \"$table\"") == 0 ]] || ((compared += 1))
  done
done
((compared > 10)) || fail "only $compared tables with rows were compared"
echo "firebird_demo: passed"
