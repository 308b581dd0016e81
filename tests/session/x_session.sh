# What the desktop session tests share; sourced, not run. Defines:
#   session_begin NAME ARTEFACTS   a work folder ($work), cleanup of every child in $pids on exit
#   fail MESSAGE                   prints, keeps a screenshot and the program's log, exits 1
#   wait_for TENTHS COMMAND...     retries COMMAND for up to TENTHS tenths of a second
#   start_x                        Xvfb and openbox, DISPLAY exported
#   start_tray                     the tray host; $panel is its window
#   tray_icon                      prints the program's icon window in the tray
#   menu_open                      true while the program shows more windows than $windows_before
#   expect_clean_end PID TENTHS WHAT  waits for the program to end, with status 0

session_begin() {
  session_name=$1
  artefacts=$(realpath -m "$2")
  mkdir -p "$artefacts"
  work=$(mktemp -d "${TMPDIR:-/tmp}/$session_name.XXXXXX")
  pids=()
  trap session_cleanup EXIT
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  unset QT_QPA_PLATFORM
}

session_cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}

fail() {
  echo "$session_name: $*" >&2
  [[ -n ${DISPLAY:-} ]] && import -window root "$artefacts/failure.png" 2>/dev/null || true
  [[ -f $work/zelvar.log ]] && sed 's/^/zelvar: /' "$work/zelvar.log" >&2
  exit 1
}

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

require_tools() {
  local tool
  for tool in Xvfb xdpyinfo xdotool xwininfo trayer openbox wmctrl import "$@"; do
    command -v "$tool" >/dev/null || { echo "$session_name: $tool is not installed" >&2; exit 1; }
  done
}

start_x() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  wait_for 100 test -s "$work/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$work/display")"
  wait_for 100 xdpyinfo || fail "the X server does not answer"
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  wait_for 100 wmctrl -m || fail "the window manager did not start"
}

start_tray() {
  trayer --edge top --align right --widthtype request --height 32 --transparent false \
    --SetDockType true --SetPartialStrut true >"$work/trayer.log" 2>&1 &
  pids+=($!)
  wait_for 100 xdotool search --onlyvisible --class trayer || fail "the tray host did not start"
  panel=$(xdotool search --onlyvisible --class trayer | head -n1)
}

# The icon: the tray's child window whose class is the program's (not found
# by class alone, which also finds tooltips and menus).
tray_icon() {
  xwininfo -tree -id "$panel" | awk '/"zelvar"/ && !found {print $1; found = 1}' | grep .
}

menu_open() { (($(xdotool search --onlyvisible --class zelvar | wc -l) > windows_before)); }

expect_clean_end() {
  local pid=$1 tenths=$2 what=$3 i status=0
  for ((i = 0; i < tenths; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end after $what"
  wait "$pid" || status=$?
  ((status == 0)) || fail "the program ended with status $status after $what"
}
