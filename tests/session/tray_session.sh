#!/usr/bin/env bash
# The tray program in a real X session: Xvfb, a window manager, a tray host that
# starts after the program, and zelvar in a demo installation. Checks that the icon is in the tray and the
# window hidden, that a right click opens the menu, that a double click shows
# the window, that closing it only hides it, and that "Sair" ends the program
# with status 0 and takes the icon away. Leaves a screenshot of the window.
#
#   tray_session.sh ZELVAR_BINARY ARTEFACT_FOLDER
set -euo pipefail

zelvar=$(realpath "$1")
artefacts=$(realpath -m "$2")
mkdir -p "$artefacts"
work=$(mktemp -d "${TMPDIR:-/tmp}/zelvar-session.XXXXXX")
pids=()

cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "tray_session: $*" >&2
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

for tool in Xvfb xdpyinfo xdotool xwininfo trayer openbox wmctrl import; do
  command -v "$tool" >/dev/null || { echo "tray_session: $tool is not installed" >&2; exit 1; }
done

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


"$zelvar" --demo "$work/demo" >/dev/null 2>&1 || fail "no demo installation"
cd "$work/demo"
export XDG_CONFIG_HOME="$work/demo/.config"
"$zelvar" >"$work/zelvar.log" 2>&1 &
zelvar_pid=$!
pids+=("$zelvar_pid")

# The tray host comes up after the program, as it may at login.
sleep 2
trayer --edge top --align right --widthtype request --height 32 --transparent false \
  --SetDockType true --SetPartialStrut true >"$work/trayer.log" 2>&1 &
pids+=($!)
wait_for 100 xdotool search --onlyvisible --class trayer || fail "the tray host did not start"
panel=$(xdotool search --onlyvisible --class trayer | head -n1)

# The icon: the tray's child window whose class is the program's.
tray_icon() {
  xwininfo -tree -id "$panel" | awk '/"zelvar"/ && !found {print $1; found = 1}' | grep .
}
wait_for 200 tray_icon || fail "no icon in the tray"
icon=$(tray_icon)

title='^Zelvar v 2018.01.11$'
window_visible() { xdotool search --onlyvisible --name "$title"; }
sleep 1
window_visible >/dev/null && fail "the window shows at start"

# A right click opens the menu.
windows_before=$(xdotool search --onlyvisible --class zelvar | wc -l)
xdotool mousemove --window "$icon" 11 15 click 3
menu_open() { (($(xdotool search --onlyvisible --class zelvar | wc -l) > windows_before)); }
wait_for 50 menu_open || fail "a right click opened no menu"
import -window root "$artefacts/menu.png"
xdotool key Escape
sleep 0.5

# A double click shows the window with its title.
xdotool mousemove --window "$icon" 11 15 click --repeat 2 --delay 80 1
wait_for 50 window_visible || fail "a double click did not show the window"
sleep 0.5
import -window "$(window_visible | head -n1)" "$artefacts/window.png"

# Closing hides it; the program lives on.
wmctrl -c 'Zelvar v 2018.01.11'
wait_for 50 bash -c "! xdotool search --onlyvisible --name '$title'" || fail "closing did not hide the window"
kill -0 "$zelvar_pid" || fail "closing the window ended the program"
tray_icon >/dev/null || fail "the icon went away with the window"

# "Sair" is the menu's last item: it ends the program with status 0.
xdotool mousemove --window "$icon" 11 15 click 3
wait_for 50 menu_open || fail "a right click opened no menu the second time"
xdotool key Up Return
for ((i = 0; i < 100; i++)); do
  kill -0 "$zelvar_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$zelvar_pid" 2>/dev/null && fail "Sair did not end the program"
status=0
wait "$zelvar_pid" || status=$?
((status == 0)) || fail "the program ended with status $status"
tray_icon >/dev/null && fail "the icon stayed after the program ended"
echo "tray_session: passed"
