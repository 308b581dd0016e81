# Process handling shared by the private test servers' scripts (sourced; the
# script sets `script_name` to its own name for messages before it sources this).

die() {
  echo "$script_name: $*" >&2
  exit 1
}

# True while the process runs; a zombie (exited, not yet reaped by a parent
# that never waits for it) counts as gone.
running() {
  local stat state
  [[ $1 =~ ^[0-9]+$ ]] || return 1
  # Not $(<file): under set -e a failed read there ends the whole script.
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  # The state follows the command name, which is in parentheses.
  state=${stat##*) }
  state=${state%% *}
  [[ -n $state && $state != Z && $state != X ]]
}

# Ends the server whose PID is in DIR/server.pid: SIGTERM, then SIGKILL after
# SECONDS; removes the PID file.
stop_server() {
  local dir=$1 seconds=$2
  [[ -f $dir/server.pid ]] || die "no server.pid in $dir"
  local pid
  pid=$(cat "$dir/server.pid")
  if ! running "$pid"; then
    echo "$script_name: no server ran in $dir (pid $pid); removing its server.pid" >&2
  else
    kill "$pid"
    local attempt
    for ((attempt = 0; attempt < seconds * 10; attempt++)); do
      running "$pid" || break
      sleep 0.1
    done
    if running "$pid"; then
      echo "$script_name: pid $pid ignored SIGTERM for $seconds s; killing it" >&2
      kill -KILL "$pid" 2>/dev/null || true
    fi
  fi
  # Reaps the server when this shell happens to be its parent.
  wait "$pid" 2>/dev/null || true
  rm -f "$dir/server.pid"
}
