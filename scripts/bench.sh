#!/usr/bin/env bash
# The benchmarks: builds zelvar_bench, starts a private MariaDB server in a
# temporary folder, runs the benchmarks named (all when none) and stops it.
#
#   scripts/bench.sh [NAME...]
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
build_dir=${ZELVAR_BUILD_DIR:-build}

scripts/install-deps.sh
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" --parallel --target zelvar_bench

server_dir=$(mktemp -d "${TMPDIR:-/tmp}/zelvar-bench.XXXXXX")
trap 'scripts/mariadb-test-server.sh stop "$server_dir/db" || true; rm -rf "$server_dir"' EXIT
port=$((20000 + RANDOM % 40000))
scripts/mariadb-test-server.sh start "$server_dir/db" "$port" 1 >&2
"$build_dir/bench/zelvar_bench" --port "$port" "$@"
