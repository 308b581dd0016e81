#!/usr/bin/env bash
# scripts/mariadb-test-server.sh with a server.pid that names a dead process:
# start goes ahead, and stop of a crashed server succeeds and removes it.
set -euo pipefail

script=$1
command -v mariadbd >/dev/null || { echo "no mariadbd here"; exit 77; }

dir=$(mktemp -d /tmp/zv-script-test.XXXXXX)
cleanup() {
  [[ -f $dir/server.pid ]] && kill -KILL "$(cat "$dir/server.pid")" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

dead_pid() {
  sh -c 'exit 0' &
  local pid=$!
  wait "$pid"
  echo "$pid"
}

free_port() {
  local port
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    port=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
  fail "no free port"
}

# stop, with nothing but a stale server.pid
dead_pid >"$dir/server.pid"
"$script" stop "$dir" || fail "stop with a stale server.pid"
[[ ! -e $dir/server.pid ]] || fail "stop left a stale server.pid"

# start over a stale server.pid
# (a port found free may be taken by a test running beside this one before
# the server binds it: another port then)
started=
for _ in 1 2 3; do
  dead_pid >"$dir/server.pid"
  if "$script" start "$dir" "$(free_port)" 1; then
    started=yes
    break
  fi
  grep -q 'Address already in use' "$dir/err.log" 2>/dev/null || break
done
[[ -n $started ]] || fail "start with a stale server.pid"
pid=$(cat "$dir/server.pid")
kill -0 "$pid" || fail "start wrote a pid that does not run"

# stop of a server that crashed
kill -KILL "$pid"
while kill -0 "$pid" 2>/dev/null && [[ $(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null) != Z ]]; do sleep 0.1; done
"$script" stop "$dir" || fail "stop of a crashed server"
[[ ! -e $dir/server.pid ]] || fail "stop of a crashed server left server.pid"
echo "passed"
