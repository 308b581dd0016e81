#!/usr/bin/env bash
# A private MariaDB server for the tests, outside the system's own service:
#
#   mariadb-test-server.sh start DIR PORT [LOWER_CASE_TABLE_NAMES]
#   mariadb-test-server.sh stop DIR
#
# start initialises a data folder in DIR (when DIR holds none yet), runs the
# server in the background on 127.0.0.1:PORT and returns once it answers a
# query; root logs in over TCP without a password. LOWER_CASE_TABLE_NAMES is 1
# unless given (the installation's servers fold table names; 0 exists only to
# test that such a server is refused). stop ends the server and waits for it.
set -euo pipefail

script_name=mariadb-test-server
# shellcheck source=test-server-process.sh
source "$(dirname "${BASH_SOURCE[0]}")/test-server-process.sh"


start() {
  local dir=$1 port=$2 lower_case=${3:-1}
  [[ $port =~ ^[0-9]+$ ]] || die "bad port: $port"
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  if [[ -f $dir/server.pid ]] && running "$(cat "$dir/server.pid")"; then
    die "a server already runs in $dir (pid $(cat "$dir/server.pid"))"
  fi

  # Without --no-defaults the Debian configuration points the socket at a
  # folder that does not exist; without "normal" root may log in by socket
  # only; lower_case_table_names must be the same at initialisation and at
  # every start.
  if [[ ! -d $dir/mysql ]]; then
    if ! mariadb-install-db --no-defaults --datadir="$dir" --user=root \
        --auth-root-authentication-method=normal --skip-test-db \
        --lower-case-table-names="$lower_case" >"$dir/install.log" 2>&1; then
      cat "$dir/install.log" >&2
      die "mariadb-install-db failed in $dir"
    fi
  fi

  mariadbd --no-defaults --datadir="$dir" --socket="$dir/mysqld.sock" \
    --pid-file="$dir/mysqld.pid" --port="$port" --bind-address=127.0.0.1 \
    --lower-case-table-names="$lower_case" --user=root --skip-name-resolve \
    --log-error="$dir/err.log" </dev/null >/dev/null 2>&1 &
  local pid=$!
  echo "$pid" >"$dir/server.pid"

  local attempt
  for ((attempt = 0; attempt < 300; attempt++)); do
    if ! running "$pid"; then
      [[ -f $dir/err.log ]] && tail -n 30 "$dir/err.log" >&2
      die "mariadbd exited during start-up (port $port, folder $dir)"
    fi
    if mariadb --no-defaults -uroot -h127.0.0.1 -P"$port" -e 'select 1' >/dev/null 2>&1; then
      echo "mariadb-test-server: pid $pid on 127.0.0.1:$port, folder $dir"
      return 0
    fi
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  [[ -f $dir/err.log ]] && tail -n 30 "$dir/err.log" >&2
  die "mariadbd did not answer on port $port within 30 s"
}

stop() {
  stop_server "$1" 60
}

case "${1:-}" in
  start)
    (($# == 3 || $# == 4)) || die "usage: $0 start DIR PORT [LOWER_CASE_TABLE_NAMES]"
    start "$2" "$3" "${4:-1}"
    ;;
  stop)
    (($# == 2)) || die "usage: $0 stop DIR"
    stop "$2"
    ;;
  *)
    die "usage: $0 start DIR PORT [LOWER_CASE_TABLE_NAMES] | stop DIR"
    ;;
esac
