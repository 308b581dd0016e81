#!/usr/bin/env bash
# A private Firebird 3 server for the tests, outside the system's own service:
#
#   firebird-test-server.sh start DIR PORT
#   firebird-test-server.sh create DIR PORT FILE
#   firebird-test-server.sh stop DIR
#
# start makes DIR the server's root (its configuration, its security database
# with SYSDBA, password "masterkey", its lock folder), runs the server in the
# background on 127.0.0.1:PORT and returns once it answers. create makes an
# empty UTF8 database FILE (an absolute path) on that server, without forced
# writes: Qt's driver cannot. stop ends the server and waits for it.
set -euo pipefail

script_name=firebird-test-server
# shellcheck source=test-server-process.sh
source "$(dirname "${BASH_SOURCE[0]}")/test-server-process.sh"

readonly password=masterkey
readonly system_dir=/usr/lib/x86_64-linux-gnu/firebird/3.0
readonly server=/usr/sbin/firebird

# The server and isql-fb read their configuration and lock files from here.
use_root() {
  export FIREBIRD=$1 FIREBIRD_LOCK=$1/lock
}

write_configuration() {
  local dir=$1 port=$2
  cat >"$dir/firebird.conf" <<EOF
RemoteBindAddress = 127.0.0.1
RemoteServicePort = $port
ServerMode = Super
SecurityDatabase = $dir/security3.fdb
AuthServer = Srp
AuthClient = Srp
UserManager = Srp
WireCrypt = Enabled
EOF
  ln -sf "$system_dir/plugins.conf" "$dir/plugins.conf"
  ln -sf "$system_dir/firebird.msg" "$dir/firebird.msg"
  # A link would leave the character sets of the module (WIN1252 among them)
  # "not installed": the server resolves it to the system's root.
  mkdir -p "$dir/intl" "$dir/lock"
  cp -f "$system_dir/intl/libfbintl.so" "$dir/intl/libfbintl.so"
  cp -f "$system_dir/intl/fbintl.conf" "$dir/intl/fbintl.conf"
}

# The security database and SYSDBA, through the embedded engine (no server).
create_security_database() {
  local dir=$1
  [[ -f $dir/security3.fdb ]] && return 0
  if ! isql-fb -quiet -user SYSDBA >"$dir/security.log" 2>&1 <<EOF; then
CREATE DATABASE '$dir/security3.fdb';
CREATE USER SYSDBA PASSWORD '$password' USING PLUGIN Srp;
COMMIT;
EOF
    cat "$dir/security.log" >&2
    die "the security database could not be created in $dir"
  fi
}

start() {
  local dir=$1 port=$2
  [[ $port =~ ^[0-9]+$ ]] || die "bad port: $port"
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  if [[ -f $dir/server.pid ]] && running "$(cat "$dir/server.pid")"; then
    die "a server already runs in $dir (pid $(cat "$dir/server.pid"))"
  fi
  use_root "$dir"
  write_configuration "$dir" "$port"
  create_security_database "$dir"

  "$server" </dev/null >"$dir/server.log" 2>&1 &
  local pid=$!
  echo "$pid" >"$dir/server.pid"

  local attempt
  for ((attempt = 0; attempt < 300; attempt++)); do
    if ! running "$pid"; then
      tail -n 30 "$dir/server.log" "$dir/firebird.log" 2>/dev/null >&2 || true
      die "firebird exited during start-up (port $port, folder $dir)"
    fi
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "firebird-test-server: pid $pid on 127.0.0.1:$port, folder $dir"
      return 0
    fi
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  die "firebird did not listen on port $port within 30 s"
}

create() {
  local dir=$1 port=$2 file=$3
  [[ $file == /* ]] || die "the database file must be an absolute path: $file"
  dir=$(cd "$dir" && pwd)
  use_root "$dir"
  local log
  log=$(mktemp "$dir/create.XXXXXX")
  if ! isql-fb -quiet >"$log" 2>&1 <<EOF; then
CREATE DATABASE '127.0.0.1/$port:$file' USER 'SYSDBA' PASSWORD '$password' DEFAULT CHARACTER SET UTF8;
EOF
    cat "$log" >&2
    rm -f "$log"
    die "the database $file could not be created"
  fi
  # isql-fb reports some failures on its output only.
  if grep -q -e 'Statement failed' -e 'SQLSTATE' "$log"; then
    cat "$log" >&2
    rm -f "$log"
    die "the database $file could not be created"
  fi
  rm -f "$log"
  # A test database needs no flush to disk at every commit.
  gfix -user SYSDBA -password "$password" -write async "127.0.0.1/$port:$file" >&2 ||
    die "cannot turn off forced writes on $file"
}

stop() {
  stop_server "$1" 30
}

case "${1:-}" in
  start)
    (($# == 3)) || die "usage: $0 start DIR PORT"
    start "$2" "$3"
    ;;
  create)
    (($# == 4)) || die "usage: $0 create DIR PORT FILE"
    create "$2" "$3" "$4"
    ;;
  stop)
    (($# == 2)) || die "usage: $0 stop DIR"
    stop "$2"
    ;;
  *)
    die "usage: $0 start DIR PORT | create DIR PORT FILE | stop DIR"
    ;;
esac
