#!/usr/bin/env bash
# The main job on the embedded engine: a fresh demo installation, start-up and
# one cycle without a display, twice. Both runs must complete every step
# (status 0, no failure); the
# columns start-up adds must be in the databases afterwards, and the master
# data exported: the company in both targets, the users and active sellers as
# employees with operator logins (users in the counter too, sellers with their
# code in TELEFONE), every eligible product in the
# point of sale and under the same ID in the counter, the stock quantities.
# The daily fiscal summaries reach the back office once.
# A run started while another synchronizer holds the installation refuses to
# run any step. Only the tray program writes the autostart entry.
#
#   once_demo.sh ZELVAR_BINARY
set -euo pipefail

zelvar=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/zelvar-once.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "once_demo: $*" >&2
  exit 1
}

"$zelvar" --demo "$work/demo" || fail "no demo installation"
cd "$work/demo"
export XDG_CONFIG_HOME="$work/config"
products_before=$(sqlite3 paf.db "SELECT count(*) FROM Produto")
receipts_before=$(sqlite3 paf.db "SELECT count(*) FROM ECF_Venda_Cabecalho WHERE Sincronizado = 'T'")
summaries() { sqlite3 confeccao.db "SELECT (SELECT count(*) FROM PDV60Mestre) || '/' || (SELECT count(*) FROM PDV60Analitico)"; }
summaries_before=$(summaries)
# The first run says only what moved; the second, with --verbose, every step.
verbose=([1]="" [2]="--verbose")
for run in 1 2; do
  status=0
  "$zelvar" --once ${verbose[run]} 2>"$work/run$run.log" || status=$?
  log=$(<"$work/run$run.log")
  if ((status != 0)) || [[ $log == *"não disponíveis"* ]] || grep -Eq '^[0-9]{4}-[0-9]{2}-[0-9]{2} ' <<<"$log"; then
    cat "$work/run$run.log" >&2
    fail "run $run: status $status, expected 0 with every step run and no failure"
  fi
  summaries_after[run]=$(summaries)
done
for step in Empresa Usuários Vendedores Produtos Vendas Estoque Clientes 'Pré vendas'; do
  grep -q "^$step (" "$work/run2.log" || fail "$step did not complete"
done

# What the first run's reports say moved is what moved.
reported() { grep -oE "$1" "$work/run1.log" | grep -oE '[0-9]+ (incluídos|cupons)' | grep -oE '[0-9]+' | tail -n1; }
new_products=$(($(sqlite3 paf.db "SELECT count(*) FROM Produto") - products_before))
imported=$(($(sqlite3 paf.db "SELECT count(*) FROM ECF_Venda_Cabecalho WHERE Sincronizado = 'T'") - receipts_before))
((new_products > 0 && imported > 0)) || fail "the demo's first run moved no product or no receipt"
[[ $(reported '^Produtos \(.*Produto \(PAF\): [0-9]+ incluídos') == "$new_products" ]] ||
  fail "the products report does not say the $new_products new products: $(grep '^Produtos' "$work/run1.log")"
[[ $(reported '^Vendas \([^)]*\): [0-9]+ cupons importados') == "$imported" ]] ||
  fail "the sales report does not say the $imported receipts imported: $(grep '^Vendas' "$work/run1.log")"

# The second run found the users and sellers as the first left them.
for step in Usuários Vendedores Clientes 'Pré vendas'; do
  grep -q "^$step (.*nada mudou" "$work/run2.log" || fail "the second run wrote $step again"
done

# Another synchronizer holds the installation: nothing runs, and it says so.
receipt=$(sqlite3 paf.db "SELECT min(ID) FROM ECF_Venda_Cabecalho WHERE Sincronizado = 'T'")
[[ -n $receipt ]] || fail "no receipt was imported"
sqlite3 paf.db "UPDATE ECF_Venda_Cabecalho SET Sincronizado = NULL WHERE ID = $receipt"
status=0
flock paf.db.sincronizador "$zelvar" --once 2>"$work/locked.log" || status=$?
((status == 1)) || fail "a second synchronizer ended with status $status"
grep -q 'Outro sincronizador já trabalha nesta instalação' "$work/locked.log" ||
  { cat "$work/locked.log" >&2; fail "the refusal does not say why"; }
! grep -q '^Empresa (' "$work/locked.log" || fail "a refused synchronizer ran a step"
[[ -z $(sqlite3 paf.db "SELECT Sincronizado FROM ECF_Venda_Cabecalho WHERE ID = $receipt") ]] ||
  fail "a refused synchronizer touched the sales"
sqlite3 paf.db "UPDATE ECF_Venda_Cabecalho SET Sincronizado = 'T' WHERE ID = $receipt" # as it was

has_column() {
  sqlite3 "$1" "SELECT count(*) FROM pragma_table_info('$2') WHERE name = '$3'" | grep -qx 1 ||
    fail "$1: $2.$3 is missing"
}
for column in ClienteDorvak SincronizacaoDorvak; do has_column balcao.db Pessoa "$column"; done
for column in PreVendaDorvak SincronizacaoDorvak; do has_column balcao.db Pre_Venda_Cabecalho "$column"; done
for column in PreVendaDorvak Lote SincronizacaoDorvak; do has_column balcao.db Pre_Venda_Detalhe "$column"; done
has_column paf.db ECF_Funcionario SincronizacaoDorvak
has_column paf.db ECF_Operador SincronizacaoDorvak
has_column paf.db ECF_Venda_Detalhe SincronizacaoCancelado
has_column paf.db ECF_Tipo_Pagamento CodigoDorvak
[[ ! -e $XDG_CONFIG_HOME/autostart/Mirvalto.desktop ]] || fail "--once wrote an autostart entry"

# Runs a query with the three databases attached; prints its single value.
query() {
  sqlite3 -cmd "ATTACH 'confeccao.db' AS bo" -cmd "ATTACH 'paf.db' AS pos" -cmd "ATTACH 'balcao.db' AS bal" \
    :memory: "$1"
}
expect() {
  local got
  got=$(query "$2")
  [[ $got == "$3" ]] || fail "$1: got '$got', expected '$3'"
}
expect "company in the point of sale" "SELECT count(*) FROM pos.ECF_Empresa e JOIN bo.Cad_Empresa c ON e.RAZAO_SOCIAL = c.RazaoSocial" 1
expect "company in the counter" "SELECT count(*) FROM bal.Empresa e JOIN bo.Cad_Empresa c ON e.RAZAO_SOCIAL = c.RazaoSocial" 1
eligible=$(query "SELECT count(*) FROM bo.Cad_Produtos WHERE Tabela = 'T' AND Inativo = 'F' AND Preco_Tabela > 0 AND Produto IS NOT NULL")
(( eligible > 0 )) || fail "the demo has no eligible product"
expect "eligible products in the point of sale" "SELECT count(*) FROM bo.Cad_Produtos c JOIN pos.Produto p ON p.CODIGO_INTERNO = c.Produto
  WHERE c.Tabela = 'T' AND c.Inativo = 'F' AND c.Preco_Tabela > 0" "$eligible"
# Products no longer eligible keep their earlier copies.
copies=$(query "SELECT count(*) FROM pos.Produto")
expect "counter products under the point of sale's IDs" "SELECT count(*) FROM pos.Produto p JOIN bal.Produto b
  ON b.ID = p.ID AND b.CODIGO_INTERNO = p.CODIGO_INTERNO" "$copies"
expect "stock quantities" "SELECT count(*) FROM pos.Produto p JOIN (SELECT Produto, SUM(Quantidade) q FROM bo.Estoque
  WHERE Cancelado = 'F' GROUP BY Produto) s ON s.Produto = p.CODIGO_INTERNO WHERE abs(p.QTD_ESTOQUE - s.q) > 1e-9
  OR p.QTD_ESTOQUE IS NULL" 0
users=$(query "SELECT count(*) FROM bo.Splash")
(( users > 0 )) || fail "the demo has no user"
expect "users as employees with an operator login" "SELECT count(*) FROM bo.Splash u JOIN pos.ECF_Funcionario f
  ON f.NOME = u.Nome JOIN pos.ECF_Operador o ON o.ID_ECF_FUNCIONARIO = f.ID AND o.LOGIN = substr(u.Nome, 1, 20)
  AND o.SENHA = u.Senha" "$users"
expect "users in the counter" "SELECT count(*) FROM bo.Splash u JOIN bal.Usuario b ON b.LOGIN = u.Nome AND b.SENHA = u.Senha" "$users"
sellers=$(query "SELECT count(*) FROM bo.Cad_Vendedor WHERE Inativo = 'F'")
(( sellers > 0 )) || fail "the demo has no active seller"
expect "active sellers as employees carrying their code" "SELECT count(DISTINCT v.Vendedor) FROM bo.Cad_Vendedor v
  JOIN pos.ECF_Funcionario f ON f.TELEFONE = v.Vendedor WHERE v.Inativo = 'F'" "$sellers"
expect "inactive sellers left out" "SELECT count(*) FROM bo.Cad_Vendedor v JOIN pos.ECF_Funcionario f
  ON f.TELEFONE = v.Vendedor WHERE v.Inativo <> 'F'" 0
# The open orders as pending pre-sales of their clients, each item once, with
# clients and products known to the counter and the point of sale under one ID.
open_orders="SELECT o.Chave FROM bo.Pedidos o WHERE o.ER = 'T' AND o.Atendido = 'F' AND o.Cancelado IS NULL
  AND EXISTS (SELECT 1 FROM bo.MovimentoPedidos m WHERE m.Chave1 = o.Chave AND m.Tipo = 'Saída2')"
open=$(query "SELECT count(*) FROM ($open_orders)")
(( open > 0 )) || fail "the demo has no open order"
expect "open orders as pre-sales" "SELECT count(*) FROM bal.Pre_Venda_Cabecalho WHERE PreVendaDorvak IN ($open_orders)" "$open"
expect "pre-sale clients in both targets" "SELECT count(*) FROM bal.Pre_Venda_Cabecalho h JOIN bal.Pessoa p
  ON p.ID = h.ID_PESSOA JOIN pos.Cliente c ON c.ID = p.ID AND c.RG = p.ClienteDorvak
  WHERE h.PreVendaDorvak IN ($open_orders)" "$open"
items="SELECT m.Chave2 FROM bo.MovimentoPedidos m WHERE m.Chave1 IN ($open_orders) AND m.Tipo = 'Saída2' AND m.Preco > 0"
expect "open order items as pre-sale lines, each once" "SELECT count(*) FROM bal.Pre_Venda_Detalhe d
  JOIN bal.Produto b ON b.ID = d.ID_PRODUTO JOIN pos.Produto p ON p.ID = b.ID AND p.CODIGO_INTERNO = b.CODIGO_INTERNO
  WHERE d.PreVendaDorvak IN ($items)" "$(query "SELECT count(*) FROM ($items)")"
stocked=$(query "SELECT count(*) FROM pos.Produto WHERE QTD_ESTOQUE IS NOT NULL")
(( stocked > 0 )) || fail "no stock quantity reached the point of sale"

# The daily summaries: the first start copies every master of a known printer
# and every analytic row, the day the back office held already included; the
# second copies nothing.
[[ ${summaries_after[1]} != "$summaries_before" ]] || fail "the first run copied no daily summary"
[[ ${summaries_after[2]} == "${summaries_after[1]}" ]] ||
  fail "the second run copied daily summaries again: ${summaries_after[1]} then ${summaries_after[2]}"
expect "daily masters of known printers in the back office" "SELECT count(*) FROM pos.Sintegra_60M m
  JOIN pos.ECF_Impressora i ON m.NUMERO_EQUIPAMENTO = i.NUMERO JOIN bo.PDV60Mestre b
  ON date(b.Emissao) = date(m.DATA_EMISSAO) AND b.Serie = m.NUMERO_SERIE_ECF" "$(query "SELECT count(*) FROM bo.PDV60Mestre")"
expect "daily masters of an unknown printer left out" "SELECT count(*) FROM bo.PDV60Mestre b JOIN pos.Sintegra_60M m
  ON date(b.Emissao) = date(m.DATA_EMISSAO) AND b.Serie = m.NUMERO_SERIE_ECF
  WHERE m.NUMERO_EQUIPAMENTO NOT IN (SELECT NUMERO FROM pos.ECF_Impressora)" 0
expect "every daily analytic row in the back office" "SELECT count(*) FROM pos.Sintegra_60A a
  JOIN pos.Sintegra_60M m ON a.ID_SINTEGRA_60M = m.ID JOIN bo.PDV60Analitico b ON date(b.Emissao) = date(m.DATA_EMISSAO)
  AND b.Serie = m.NUMERO_SERIE_ECF AND b.Aliquota = a.SITUACAO_TRIBUTARIA AND abs(b.TotalizadorParcial - a.VALOR) < 1e-9" \
  "$(query "SELECT count(*) FROM pos.Sintegra_60A")"
expect "no daily analytic row twice" "SELECT count(*) FROM bo.PDV60Analitico" "$(query "SELECT count(*) FROM pos.Sintegra_60A")"
echo "once_demo: passed"
