#!/usr/bin/env bash
# The main job on the embedded engine: a fresh demo installation, start-up and
# one cycle without a display, twice. Both runs must end with status 0, and the
# columns start-up adds must be in the databases afterwards.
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
for run in 1 2; do
  "$zelvar" --once 2>"$work/run$run.log" || { cat "$work/run$run.log" >&2; fail "run $run ended with an error"; }
done
grep -q '^Vendas (' "$work/run2.log" || fail "the cycle did not complete"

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
[[ -f $XDG_CONFIG_HOME/autostart/Mirvalto.desktop ]] || fail "no autostart entry"
echo "once_demo: passed"
