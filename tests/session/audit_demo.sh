#!/usr/bin/env bash
# zelvar --audit on a fresh demo installation: it lists what differs in every
# area and ends with status 1; it writes nothing (the database files stay
# byte for byte); after zelvar --once everything is in step (status 0), and
# --json says the same for machines.
#
#   audit_demo.sh ZELVAR_BINARY
set -euo pipefail

zelvar=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/zelvar-audit.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "audit_demo: $*" >&2
  exit 1
}

"$zelvar" --demo "$work/demo" 2>/dev/null || fail "no demo installation"
cd "$work/demo"
export XDG_CONFIG_HOME="$work/config"

before=$(sha256sum ./*.db)
status=0
"$zelvar" --audit >"$work/before.txt" 2>"$work/before.err" || status=$?
((status == 1)) || fail "a fresh demo differs, yet --audit ended with status $status"
[[ $(sha256sum ./*.db) == "$before" ]] || fail "--audit changed a database file"
for area in 'Produtos (PAF)' 'Produtos (balcão)' Estoque Usuários Vendedores Clientes Cupons Pré-vendas 'Resumos diários'; do
  grep -qF "$area: " "$work/before.txt" || fail "$area is not listed"
  grep -qF "$area: em dia" "$work/before.txt" && fail "$area is in step in a fresh demo"
done
grep -q '^  ausente: 28 (000031; ' "$work/before.txt" || fail "the missing products are not counted and named: $(cat "$work/before.txt")"

"$zelvar" --once 2>"$work/once.err" || { cat "$work/once.err" >&2; fail "--once failed"; }
status=0
"$zelvar" --audit >"$work/after.txt" 2>&1 || status=$?
((status == 0)) || { cat "$work/after.txt" >&2; fail "after --once, --audit ended with status $status"; }
[[ $(tail -n1 "$work/after.txt") == "Tudo em dia." ]] || fail "no closing line: $(cat "$work/after.txt")"

"$zelvar" --audit --json >"$work/after.json" || fail "--audit --json ended with a status"
python3 - "$work/after.json" <<'PY' || fail "the JSON is not what it should be"
import json, sys
report = json.load(open(sys.argv[1]))
assert report["emDia"] is True
assert len(report["areas"]) == 9
assert all(a["emDia"] and a["diferencas"] == [] and a["erro"] is None for a in report["areas"])
PY

# A changed price at the till is found, in JSON too.
sqlite3 paf.db "UPDATE Produto SET VALOR_VENDA = VALOR_VENDA + 1 WHERE Codigo_Interno = '000002'"
status=0
"$zelvar" --audit --json >"$work/drift.json" || status=$?
((status == 1)) || fail "a price changed at the till, yet status $status"
python3 - "$work/drift.json" <<'PY' || fail "the changed price is not reported: $(cat "$work/drift.json")"
import json, sys
report = json.load(open(sys.argv[1]))
assert report["emDia"] is False
found = {(a["area"], d["tipo"], d["quantidade"]) for a in report["areas"] for d in a["diferencas"]}
assert found == {("Produtos (PAF)", "preço diferente", 1)}, found
example = report["areas"][0]["diferencas"][0]["exemplos"][0]
assert example.startswith("000002: VALOR_VENDA "), example
PY

# Without its configuration the audit says why and fails.
mv Tamborel.ini Tamborel.off
status=0
"$zelvar" --audit >"$work/none.txt" 2>"$work/none.err" || status=$?
((status == 1)) || fail "without Tamborel.ini, status $status"
[[ -s $work/none.err ]] || fail "without Tamborel.ini, nothing said"
echo "audit_demo: ok"
