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
artefacts=$(realpath -m "$3")
mkdir -p "$artefacts"
work=$(mktemp -d "${TMPDIR:-/tmp}/zelvar-update-session.XXXXXX")
pids=()

cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "update_session: $*" >&2
  [[ -n ${DISPLAY:-} ]] && import -window root "$artefacts/failure.png" 2>/dev/null || true
  [[ -f $work/zelvar.log ]] && sed 's/^/zelvar: /' "$work/zelvar.log" >&2
  exit 1
}

# Retries a command for up to $1 tenths of a second.
wait_for() {
  local tenths=$1
  shift
  local i
  for ((i = 0; i < tenths; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

if ! PATH="$PATH:/usr/sbin:/sbin" command -v vsftpd >/dev/null; then
  echo "update_session: vsftpd is not installed" >&2
  exit 77
fi
for tool in Xvfb xdpyinfo xdotool xwininfo trayer openbox wmctrl import; do
  command -v "$tool" >/dev/null || { echo "update_session: $tool is not installed" >&2; exit 1; }
done

"$ftp_server" >"$work/servidor" 2>"$work/ftp.log" &
pids+=($!)
wait_for 300 test -s "$work/servidor" || fail "the FTP server did not start: $(cat "$work/ftp.log")"
servidor=$(head -n1 "$work/servidor")

export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for 100 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
wait_for 100 xdpyinfo || fail "the X server does not answer"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 100 wmctrl -m || fail "the window manager did not start"

trayer --edge top --align right --widthtype request --height 32 --transparent false \
  --SetDockType true --SetPartialStrut true >"$work/trayer.log" 2>&1 &
pids+=($!)
wait_for 100 xdotool search --onlyvisible --class trayer || fail "the tray host did not start"
panel=$(xdotool search --onlyvisible --class trayer | head -n1)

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

tray_icon() {
  xwininfo -tree -id "$panel" | awk '/"zelvar"/ && !found {print $1; found = 1}' | grep .
}
wait_for 200 tray_icon || fail "no icon in the tray"
icon=$(tray_icon)
sleep 1
windows_before=$(xdotool search --onlyvisible --class zelvar | wc -l)
menu_open() { (($(xdotool search --onlyvisible --class zelvar | wc -l) > windows_before)); }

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
for ((i = 0; i < 300; i++)); do
  kill -0 "$zelvar_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$zelvar_pid" 2>/dev/null && fail "the program did not end after the update"
status=0
wait "$zelvar_pid" || status=$?
((status == 0)) || fail "the program ended with status $status"
wait_for 100 test -s atualizador-executou.txt || fail "the update program did not run"
[[ $(cat atualizador-executou.txt) == "$PWD" ]] || fail "the update program ran in $(cat atualizador-executou.txt)"
[[ ! -f antigo-executou.txt ]] || fail "the stale update program ran"
[[ ! -f AtualizarVersaoZelvar.zip ]] || fail "the package was left behind"
[[ -f bin/zelvar.dat && -f "Relatórios/Instalação.txt" ]] || fail "the package was not unpacked"
echo "update_session: passed"
