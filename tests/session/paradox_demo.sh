#!/usr/bin/env bash
# The main job on a back office that is a folder of Paradox tables (type
# Standard): a fresh demo installation of that kind, start-up and one cycle
# without a display. While the back office program's lock file is in the
# folder, nothing there changes and the run ends with status 1 saying why;
# once it is gone every step completes, the receipts are imported into the
# folder's tables, and a second run finds nothing changed.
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

# While the back office program is in the folder (its lock file is there),
# nothing in the folder changes and the run says why, with status 1.
touch retaguarda/PDOXUSRS.LCK
folder_state() { (cd retaguarda && find . -maxdepth 1 -type f ! -name 'ZELVAR.*' ! -iname '*.LCK' | sort | xargs md5sum); }
before_lock=$(folder_state)
status=0
"$zelvar" --once --verbose 2>"$work/locked.log" || status=$?
((status == 1)) || { cat "$work/locked.log" >&2; fail "locked folder: status $status, expected 1"; }
grep -q "PDOXUSRS.LCK" "$work/locked.log" || { cat "$work/locked.log" >&2; fail "the lock file is not named"; }
[[ $(folder_state) == "$before_lock" ]] || fail "the folder changed while the back office program was in it"
[[ $(waiting) == "$waiting_before" ]] || fail "receipts were marked though the back office took none"
rm retaguarda/PDOXUSRS.LCK

for run in 1 2; do
  status=0
  "$zelvar" --once --verbose 2>"$work/run$run.log" || status=$?
  ((status == 0)) || { cat "$work/run$run.log" >&2; fail "run $run: status $status, expected 0"; }
  for step in Empresa Usuários Vendedores Produtos Vendas Estoque Clientes 'Pré vendas'; do
    grep -q "^$step (" "$work/run$run.log" || { cat "$work/run$run.log" >&2; fail "run $run: $step did not complete"; }
  done
done
grep -q "^Vendas (.*$waiting_before cupons importados" "$work/run1.log" ||
  { cat "$work/run1.log" >&2; fail "the first run did not import the $waiting_before receipts"; }
for step in Empresa Usuários Vendedores Produtos Vendas Estoque Clientes 'Pré vendas'; do
  grep -q "^$step (.*nada mudou" "$work/run2.log" || fail "the second run wrote $step again"
done
[[ $(waiting) == 0 ]] || fail "receipts still wait after the import"
[[ ! -e retaguarda/ZELVAR.JNL ]] || fail "a journal was left behind"
"$zelvar" --audit >"$work/audit.txt" 2>&1 || { cat "$work/audit.txt" >&2; fail "the audit finds drift after the cycles"; }
grep -q "^Tudo em dia.$" "$work/audit.txt" || fail "the audit does not say all is in step"
"$zelvar" --table retaguarda/CupomImportadoDorvak.DB >"$work/imported.csv" || fail "--table of the import record failed"
(($(wc -l <"$work/imported.csv") == waiting_before + 1)) || fail "the import record does not hold every receipt"

products=$(sqlite3 paf.db "SELECT count(*) FROM Produto WHERE SincronizacaoDorvak IS NOT NULL")
((products > 20)) || fail "only $products products reached the point of sale"
[[ $(sqlite3 balcao.db "SELECT count(*) FROM Pre_Venda_Cabecalho WHERE PreVendaDorvak IS NOT NULL") -gt 0 ]] ||
  fail "no open order reached the counter"

# Support reads a table of the folder as CSV.
"$zelvar" --table retaguarda/Cad_Produtos.DB >"$work/products.csv" || fail "--table failed"
head -n1 "$work/products.csv" | grep -q '^Produto,' || fail "the CSV does not start with the fields"
echo "paradox_demo: ok"
