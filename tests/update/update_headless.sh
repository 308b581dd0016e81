#!/usr/bin/env bash
# zelvar --update, as a service's installation runs it: no desktop, the same
# procedure as the update window, its messages on standard error. In a demo
# installation with a local FTP server: no server configured, a server that
# refuses, then the real one, whose package is unpacked and whose update
# program runs in the installation's folder.
#
#   update_headless.sh ZELVAR_BINARY FTP_SERVER_BINARY
# Exits with 77 (skipped) when vsftpd is not installed.
set -euo pipefail

zelvar=$(realpath "$1")
ftp_server=$(realpath "$2")
source "$(dirname "${BASH_SOURCE[0]}")/../session/x_session.sh"
session_begin update_headless "${TMPDIR:-/tmp}/update_headless_artefacts"
unset DISPLAY WAYLAND_DISPLAY

if ! PATH="$PATH:/usr/sbin:/sbin" command -v vsftpd >/dev/null; then
  echo "update_headless: vsftpd is not installed" >&2
  exit 77
fi

"$ftp_server" >"$work/servidor" 2>"$work/ftp.log" &
pids+=($!)
wait_for 300 test -s "$work/servidor" || fail "the FTP server did not start: $(cat "$work/ftp.log")"
servidor=$(head -n1 "$work/servidor")

"$zelvar" --demo "$work/demo" >/dev/null 2>&1 || fail "no demo installation"
cd "$work/demo"
cp Tamborel.ini Tamborel.ini.original
use_server() { { cat Tamborel.ini.original; printf '\n[Atualizacao]\nServidor=%s\n' "$1"; } >Tamborel.ini; }

update() {
  status=0
  "$zelvar" --update >"$work/out" 2>"$work/err" || status=$?
}

update
((status == 1)) || fail "no server configured: status $status"
grep -q 'não configurado' "$work/err" || fail "no server configured: $(cat "$work/err")"

use_server "127.0.0.1:1"
update
((status == 1)) || fail "a refused connection: status $status"
grep -q '^Erro: Falha na conexão' "$work/err" || fail "a refused connection: $(cat "$work/err")"
[[ ! -f atualizador-executou.txt ]] || fail "an update program ran after a refused connection"

use_server "$servidor"
update
((status == 0)) || fail "the real server: status $status: $(cat "$work/err")"
grep -q 'programa de atualização foi iniciado' "$work/err" || fail "the hand-over is not said"
[[ ! -s $work/out ]] || fail "--update wrote to standard output"
wait_for 100 test -s atualizador-executou.txt || fail "the update program did not run"
[[ $(cat atualizador-executou.txt) == "$PWD" ]] || fail "the update program ran in $(cat atualizador-executou.txt)"
[[ ! -f AtualizarVersaoZelvar.zip ]] || fail "the package was left behind"
[[ -f bin/zelvar.dat && -f "Relatórios/Instalação.txt" ]] || fail "the package was not unpacked"
echo "update_headless: passed"
