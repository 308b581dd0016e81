#!/usr/bin/env bash
# zelvar --once --dry-run on a demo installation: before the program's first
# run it says which start-up columns it needs and fails; afterwards it prints
# every step's plan, writes nothing (the database files stay byte for byte),
# and the next real run reports exactly that plan.
#
#   dry_run_demo.sh ZELVAR_BINARY
set -euo pipefail

zelvar=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/zelvar-dry-run.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "dry_run_demo: $*" >&2
  exit 1
}

"$zelvar" --demo "$work/demo" 2>/dev/null || fail "no demo installation"
cd "$work/demo"
export XDG_CONFIG_HOME="$work/config"

before=$(sha256sum ./*.db)
status=0
"$zelvar" --once --dry-run >"$work/fresh.out" 2>"$work/fresh.err" || status=$?
((status == 1)) || fail "a dry run before the first run ended with status $status"
grep -q 'ECF_Operador.SincronizacaoDorvak (PAF)' "$work/fresh.err" || fail "the missing columns are not named: $(cat "$work/fresh.err")"
[[ $(sha256sum ./*.db) == "$before" ]] || fail "the refused dry run changed a database file"

"$zelvar" --once 2>/dev/null || fail "the first run failed"
"$zelvar" --once 2>/dev/null || fail "the second run failed"
# A price raised in the back office after those runs.
sleep 1
sqlite3 confeccao.db "UPDATE Cad_Produtos SET Preco_Tabela = Preco_Tabela + 1.5,
  Sincronizacao = strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime') WHERE Produto = '000002'"
sleep 2

before=$(sha256sum ./*.db)
status=0
"$zelvar" --once --dry-run >"$work/plan.out" 2>"$work/plan.err" || status=$?
((status == 0)) || { cat "$work/plan.err" >&2; fail "the dry run ended with status $status"; }
[[ $(sha256sum ./*.db) == "$before" ]] || fail "the dry run changed a database file"
[[ $(tail -n1 "$work/plan.out") == "Simulação: nada foi gravado." ]] || fail "no closing line: $(cat "$work/plan.out")"

"$zelvar" --once --verbose 2>"$work/real.err" || { cat "$work/real.err" >&2; fail "the real run failed"; }
# The plan's lines against the real run's, without captions' times and durations.
steps() { grep -E '^(Empresa|Usuários|Vendedores|Produtos|Vendas|Estoque|Clientes|Pré vendas)' "$1" |
  sed -E 's/^([^:(]+) \([0-9]{2}\/[0-9]{2} [0-9:]{5}\):/\1:/; s/ \([0-9,]+ s\)$//'; }
diff <(steps "$work/plan.out") <(steps "$work/real.err") >"$work/diff" ||
  { cat "$work/diff" >&2; fail "the real run did not do what the dry run planned"; }
grep -Eq '^Produtos: Produto \(balcão\): [0-9]+ alterados?; Produto \(PAF\): [0-9]+ alterados?' "$work/plan.out" ||
  fail "the changed price is not in the plan: $(grep '^Produtos' "$work/plan.out")"

# A receipt that never reached the back office: the sales plan imports it,
# and the stock plan counts its movements as the real run, after the import,
# recounts with them.
key=$(sqlite3 confeccao.db "SELECT Chave FROM CupomImportadoDorvak ORDER BY COO LIMIT 1")
header=$(sqlite3 confeccao.db "SELECT ID_ECF_Venda_Cabecalho FROM CupomImportadoDorvak WHERE Chave = '$key'")
sqlite3 confeccao.db "DELETE FROM Estoque WHERE Chave1 = '$key'; DELETE FROM Faturamento WHERE Chave = '$key';
  DELETE FROM CAReceber WHERE Chave = '$key'; DELETE FROM CupomImportadoDorvak WHERE Chave = '$key'"
sqlite3 paf.db "UPDATE ECF_Venda_Cabecalho SET Sincronizado = NULL WHERE ID = $header"
"$zelvar" --once --dry-run >"$work/receipt.out" 2>&1 || fail "the dry run with a receipt waiting failed: $(cat "$work/receipt.out")"
grep -q '^Vendas: 1 cupom importado' "$work/receipt.out" || fail "the receipt is not in the plan: $(cat "$work/receipt.out")"
"$zelvar" --once --verbose 2>"$work/receipt.err" || { cat "$work/receipt.err" >&2; fail "the run after it failed"; }
diff <(steps "$work/receipt.out") <(steps "$work/receipt.err") >"$work/diff" ||
  { cat "$work/diff" >&2; fail "the run with the receipt did not do what the dry run planned"; }
echo "dry_run_demo: ok"
