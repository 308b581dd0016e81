#!/usr/bin/env bash
# The test command: installs what is missing, builds into build/, runs every
# test against SQLite and against private MariaDB servers, then the MariaDB
# tests again with Debian 12's release client library (downloaded; its absence
# fails the run), and exits with ctest's status. A private Firebird server runs
# beside them for the Firebird tests. The servers live in a temporary folder
# and are stopped on every way out.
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
firebird_dir=
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
  local dir
  for dir in "${started[@]}"; do
    scripts/mariadb-test-server.sh stop "$dir" || true
  done
  if [[ -n $firebird_dir ]]; then
    scripts/firebird-test-server.sh stop "$firebird_dir" || true
  fi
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

# The Firebird server; the tests create their databases in its folder
# (scripts/firebird-test-server.sh create).
start_firebird() {
  local attempt port
  for attempt in 1 2 3; do
    port=$((20000 + RANDOM % 40000))
    port_is_free "$port" || continue
    firebird_dir="$server_root/firebird-$attempt"
    if scripts/firebird-test-server.sh start "$firebird_dir" "$port" >&2; then
      echo "$port"
      return 0
    fi
    scripts/firebird-test-server.sh stop "$firebird_dir" >&2 || true
    firebird_dir=
  done
  return 1
}
start_firebird >"$server_root/port" || {
  echo "test.sh: the private Firebird server could not start; see above" >&2
  exit 1
}
ZELVAR_TEST_FIREBIRD_PORT=$(<"$server_root/port")
ZELVAR_TEST_FIREBIRD_DIR=$firebird_dir
export ZELVAR_TEST_FIREBIRD_PORT ZELVAR_TEST_FIREBIRD_DIR

# Debian 12 ships two MariaDB client libraries: the release's and the security
# suite's (installed above). The release's reads dates back differently, so the
# MariaDB tests also run against it, from a private copy of its package.
release_library_version=1:10.11.18-0+deb12u1

as_root() {
  if ((EUID == 0)); then
    "$@"
  else
    sudo --non-interactive "$@"
  fi
}

# Prints the folder that holds the release's libmariadb.so.3; fails loudly
# when the package cannot be had.
release_client_library() {
  local folder="$server_root/libmariadb-release"
  mkdir -p "$folder/root"
  if ! (cd "$folder" && apt-get download "libmariadb3=$release_library_version") >&2; then
    echo "test.sh: refreshing the package index to find libmariadb3=$release_library_version" >&2
    as_root apt-get -o DPkg::Lock::Timeout=300 update >&2
    (cd "$folder" && apt-get download "libmariadb3=$release_library_version") >&2 || {
      echo "test.sh: cannot download libmariadb3=$release_library_version (Debian 12's release client" \
        "library); the MariaDB tests must run against it too" >&2
      return 1
    }
  fi
  dpkg -x "$folder"/libmariadb3_*.deb "$folder/root"
  local library
  library=$(find "$folder/root" -name libmariadb.so.3 -print -quit)
  [[ -n $library ]] || {
    echo "test.sh: the package libmariadb3=$release_library_version holds no libmariadb.so.3" >&2
    return 1
  }
  dirname "$library"
}

# ctest pads every result line to the longest test name; the dots go.
run_ctest() {
  ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" "$@" |
    sed -E 's/ \.{3,} / /; s/^ +Start +[0-9]+: .*$//; /^$/d'
}

status=0
run_ctest || status=$?

release_library_dir=$(release_client_library)
# The tests must load that copy, not the installed library.
# (ldd's whole output first: grep -q would end the pipe early and, under
# pipefail, fail it for no reason.)
loaded=$(LD_LIBRARY_PATH="$release_library_dir" ldd "$build_dir/tests/store/store_test")
if ! grep -qF "=> $release_library_dir/libmariadb.so.3" <<<"$loaded"; then
  echo "test.sh: the test programs do not load $release_library_dir/libmariadb.so.3" >&2
  exit 1
fi
echo "test.sh: the MariaDB tests again, with the client library $release_library_version"
LD_LIBRARY_PATH="$release_library_dir" run_ctest -R 'MariaD[Bb]' || status=$?
exit "$status"
