#!/usr/bin/env bash
# The tray program in a real X session: Xvfb, a window manager, a tray host that
# starts after the program, and zelvar in a demo installation. Checks that the
# icon is in the tray and the window hidden, that a right click opens the menu,
# that a double click shows the window, that closing it only hides it, and that
# "Sair", chosen while the window is shown, ends the program with status 0 and
# takes the icon away. Leaves
# screenshots of the menu, the window and the activity window.
#
#   tray_session.sh ZELVAR_BINARY ARTEFACT_FOLDER
set -euo pipefail

zelvar=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
session_begin tray_session "$2"
require_tools
start_x

"$zelvar" --demo "$work/demo" >/dev/null 2>&1 || fail "no demo installation"
cd "$work/demo"
export XDG_CONFIG_HOME="$work/demo/.config"
"$zelvar" >"$work/zelvar.log" 2>&1 &
zelvar_pid=$!
pids+=("$zelvar_pid")

# The tray host comes up after the program, as it may at login.
sleep 2
start_tray

wait_for 200 tray_icon || fail "no icon in the tray"
icon=$(tray_icon)

title='^Zelvar v 2018.01.11$'
window_visible() { xdotool search --onlyvisible --name "$title"; }
sleep 1
window_visible >/dev/null && fail "the window shows at start"

# A right click opens the menu.
windows_before=$(xdotool search --onlyvisible --class zelvar | wc -l)
xdotool mousemove --window "$icon" 11 15 click 3
wait_for 50 menu_open || fail "a right click opened no menu"
import -window root "$artefacts/menu.png"
xdotool key Escape
sleep 0.5

# A double click shows the window with its title.
xdotool mousemove --window "$icon" 11 15 click --repeat 2 --delay 80 1
wait_for 50 window_visible || fail "a double click did not show the window"
sleep 0.5
import -frame -window "$(window_visible | head -n1)" "$artefacts/window.png"

# A click on "Empresa" runs its step; "Atividade", the menu's second item,
# lists what it did.
xdotool mousemove --window "$(window_visible | head -n1)" 60 20 click 1
activity_visible() { xdotool search --onlyvisible --name '^Atividade$'; }
xdotool mousemove --window "$icon" 11 15 click 3
wait_for 50 menu_open || fail "a right click opened no menu for the activity"
xdotool key Down Down Return
wait_for 50 activity_visible || fail "Atividade opened no window"
sleep 1
import -window "$(activity_visible | head -n1)" "$artefacts/activity.png"
wmctrl -c 'Atividade'
wait_for 50 bash -c "! xdotool search --onlyvisible --name '^Atividade$'" || fail "the activity window did not close"

# "Verificar", the third item, compares the databases and shows the summary.
audit_visible() { xdotool search --onlyvisible --name '^Verificar$'; }
xdotool mousemove --window "$icon" 11 15 click 3
wait_for 50 menu_open || fail "a right click opened no menu for the audit"
xdotool key Down Down Down Return
wait_for 50 audit_visible || fail "Verificar opened no window"
sleep 1
import -window "$(audit_visible | head -n1)" "$artefacts/audit.png"
wmctrl -c 'Verificar'
wait_for 50 bash -c "! xdotool search --onlyvisible --name '^Verificar$'" || fail "the audit window did not close"

# Closing hides it; the program lives on.
wmctrl -c 'Zelvar v 2018.01.11'
wait_for 50 bash -c "! xdotool search --onlyvisible --name '$title'" || fail "closing did not hide the window"
kill -0 "$zelvar_pid" || fail "closing the window ended the program"
tray_icon >/dev/null || fail "the icon went away with the window"

# "Sair" is the menu's last item: it ends the program with status 0, also
# while the window is shown.
xdotool mousemove --window "$icon" 11 15 click --repeat 2 --delay 80 1
wait_for 50 window_visible || fail "a double click did not show the window again"
xdotool mousemove --window "$icon" 11 15 click 3
wait_for 50 menu_open || fail "a right click opened no menu the second time"
xdotool key Up Return
expect_clean_end "$zelvar_pid" 100 "Sair"
tray_icon >/dev/null && fail "the icon stayed after the program ended"
echo "tray_session: passed"
