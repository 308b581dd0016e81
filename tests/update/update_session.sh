#!/usr/bin/env bash
# The version update from the tray menu, in a real X session (Xvfb, a window
# manager, a tray host) with zelvar in a demo installation and a local FTP
# server. First the server named in Tamborel.ini refuses connections: the
# connection message shows and the program goes on. Then Tamborel.ini names
# the real server: the package is downloaded and unpacked, the program ends
# with status 0 and the update program runs in the installation's folder.
# Leaves screenshots of the message and of the update window.
#
#   update_session.sh ZELVAR_BINARY FTP_SERVER_BINARY ARTEFACT_FOLDER
# Exits with 77 (skipped) when vsftpd is not installed.
set -euo pipefail

zelvar=$(realpath "$1")
ftp_server=$(realpath "$2")
source "$(dirname "${BASH_SOURCE[0]}")/../session/x_session.sh"
session_begin update_session "$3"

if ! PATH="$PATH:/usr/sbin:/sbin" command -v vsftpd >/dev/null; then
  echo "update_session: vsftpd is not installed" >&2
  exit 77
fi
require_tools

"$ftp_server" >"$work/servidor" 2>"$work/ftp.log" &
pids+=($!)
wait_for 300 test -s "$work/servidor" || fail "the FTP server did not start: $(cat "$work/ftp.log")"
servidor=$(head -n1 "$work/servidor")

start_x
start_tray

"$zelvar" --demo "$work/demo" >/dev/null 2>&1 || fail "no demo installation"
cd "$work/demo"
cp Tamborel.ini Tamborel.ini.original
use_server() { { cat Tamborel.ini.original; printf '\n[Atualizacao]\nServidor=%s\n' "$1"; } >Tamborel.ini; }
printf '#!/bin/sh\ntouch antigo-executou.txt\n' >AtualizarVersaoZelvar.exe
chmod 755 AtualizarVersaoZelvar.exe

export XDG_CONFIG_HOME="$work/demo/.config"
"$zelvar" >"$work/zelvar.log" 2>&1 &
zelvar_pid=$!
pids+=("$zelvar_pid")

wait_for 200 tray_icon || fail "no icon in the tray"
icon=$(tray_icon)
sleep 1
windows_before=$(xdotool search --onlyvisible --class zelvar | wc -l)

# "Atualizar versão" is the menu's first item.
choose_update() {
  xdotool mousemove --window "$icon" 11 15 click 3
  wait_for 50 menu_open || fail "a right click opened no menu"
  xdotool key Down Return
}

# A server that refuses: the message, then the program goes on.
use_server "127.0.0.1:1"
choose_update
message_box() { xdotool search --onlyvisible --name '^zelvar$'; }
wait_for 150 message_box || fail "no message after a refused connection"
sleep 0.5
import -window root "$artefacts/connection-message.png"
xdotool key Return
wait_for 50 bash -c "! xdotool search --onlyvisible --name '^zelvar$'" || fail "the message did not close"
sleep 1
kill -0 "$zelvar_pid" 2>/dev/null || fail "a refused connection ended the program"
[[ -f AtualizarVersaoZelvar.exe && ! -f antigo-executou.txt ]] || fail "the stale update program was touched"

# The real server: download, unpack, hand over.
use_server "$servidor"
choose_update
sleep 0.5
import -window root "$artefacts/update-window.png"
expect_clean_end "$zelvar_pid" 300 "the update"
wait_for 100 test -s atualizador-executou.txt || fail "the update program did not run"
[[ $(cat atualizador-executou.txt) == "$PWD" ]] || fail "the update program ran in $(cat atualizador-executou.txt)"
[[ ! -f antigo-executou.txt ]] || fail "the stale update program ran"
[[ ! -f AtualizarVersaoZelvar.zip ]] || fail "the package was left behind"
[[ -f bin/zelvar.dat && -f "Relatórios/Instalação.txt" ]] || fail "the package was not unpacked"
echo "update_session: passed"
