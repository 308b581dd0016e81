#!/usr/bin/env bash
# The main job on a back office that is a folder of Paradox tables (type
# Standard): a fresh demo installation of that kind, start-up and one cycle
# without a display, twice. Every step that only reads the back office
# completes and fills the point of sale and the counter; the sales step and
# the daily summaries, which must write it, leave everything waiting and say
# why, so the run ends with status 1. The second run finds nothing changed.
#
#   paradox_demo.sh ZELVAR_BINARY
set -euo pipefail

zelvar=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/zelvar-paradox.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "paradox_demo: $*" >&2
  exit 1
}

"$zelvar" --demo-paradox "$work/demo" 2>/dev/null || fail "no demo installation"
cd "$work/demo"
export XDG_CONFIG_HOME="$work/config"
[[ ! -e confeccao.db ]] || fail "the back office is still a SQLite file"
grep -q '^Tipo=Standard$' Tamborel.ini || fail "Tamborel.ini does not say Standard"
waiting() { sqlite3 paf.db "SELECT count(*) FROM ECF_Venda_Cabecalho WHERE Sincronizado IS NULL"; }
waiting_before=$(waiting)
((waiting_before > 0)) || fail "the demo has no receipt waiting"

for run in 1 2; do
  status=0
  "$zelvar" --once --verbose 2>"$work/run$run.log" || status=$?
  ((status == 1)) || { cat "$work/run$run.log" >&2; fail "run $run: status $status, expected 1"; }
  for step in Empresa Usuários Vendedores Produtos Estoque Clientes 'Pré vendas'; do
    grep -q "^$step (" "$work/run$run.log" || { cat "$work/run$run.log" >&2; fail "run $run: $step did not complete"; }
  done
  grep -Eq " Vendas: $waiting_before cupons e [0-9]+ cancelamentos ficaram no PAF para a próxima execução: a retaguarda é uma pasta de tabelas Paradox \(tipo Standard\), que esta versão do programa só lê" "$work/run$run.log" ||
    { cat "$work/run$run.log" >&2; fail "run $run: the sales step does not say why it left the receipts"; }
  grep -q "dias de resumos fiscais (60M/60A) ficaram no PAF" "$work/run$run.log" ||
    fail "run $run: the daily summaries do not say they stayed"
done
for step in Empresa Usuários Vendedores Produtos Estoque Clientes 'Pré vendas'; do
  grep -q "^$step (.*nada mudou" "$work/run2.log" || fail "the second run wrote $step again"
done

[[ $(waiting) == "$waiting_before" ]] || fail "receipts were marked though the back office took none"
products=$(sqlite3 paf.db "SELECT count(*) FROM Produto WHERE SincronizacaoDorvak IS NOT NULL")
((products > 20)) || fail "only $products products reached the point of sale"
[[ $(sqlite3 balcao.db "SELECT count(*) FROM Pre_Venda_Cabecalho WHERE PreVendaDorvak IS NOT NULL") -gt 0 ]] ||
  fail "no open order reached the counter"

# Support reads a table of the folder as CSV.
"$zelvar" --table retaguarda/Cad_Produtos.DB >"$work/products.csv" || fail "--table failed"
head -n1 "$work/products.csv" | grep -q '^Produto,' || fail "the CSV does not start with the fields"
echo "paradox_demo: ok"
