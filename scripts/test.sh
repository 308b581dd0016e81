#!/usr/bin/env bash
# The test command: installs what is missing, builds into build/, runs every
# test against SQLite and against private MariaDB servers, and exits with
# ctest's status. The servers live in a temporary folder and are stopped on
# every way out.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
build_dir=${ZELVAR_BUILD_DIR:-build}
# Widget tests need no display.
export QT_QPA_PLATFORM=offscreen

scripts/install-deps.sh

cmake -S . -B "$build_dir" -G Ninja -DBUILD_TESTING=ON
cmake --build "$build_dir" --parallel

# In /tmp, not $TMPDIR: the server's socket path must stay short.
server_root=$(mktemp -d /tmp/zelvar-mariadb.XXXXXX)
started=()
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
  local dir
  for dir in "${started[@]}"; do
    scripts/mariadb-test-server.sh stop "$dir" || true
  done
  rm -rf "$server_root"
}
trap cleanup EXIT

port_is_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Starts a server with the given lower_case_table_names on a free port and
# prints the port; a port taken meanwhile costs one more attempt.
start_server() {
  local lower_case=$1 attempt port dir
  for attempt in 1 2 3; do
    port=$((20000 + RANDOM % 40000))
    port_is_free "$port" || continue
    dir="$server_root/lctn$lower_case-$attempt"
    started+=("$dir")
    if scripts/mariadb-test-server.sh start "$dir" "$port" "$lower_case" >&2; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

# Called without a subshell so that cleanup knows every server started.
start_server 1 >"$server_root/port" || {
  echo "test.sh: the private MariaDB server could not start; see above" >&2
  exit 1
}
ZELVAR_TEST_MYSQL_PORT=$(<"$server_root/port")
export ZELVAR_TEST_MYSQL_PORT
# A server that keeps the letter case of table names, which the program refuses.
start_server 0 >"$server_root/port" || {
  echo "test.sh: the case-sensitive MariaDB server could not start; see above" >&2
  exit 1
}
ZELVAR_TEST_MYSQL_CASE_SENSITIVE_PORT=$(<"$server_root/port")
export ZELVAR_TEST_MYSQL_CASE_SENSITIVE_PORT

status=0
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" || status=$?
exit "$status"
