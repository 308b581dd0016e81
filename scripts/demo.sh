#!/usr/bin/env bash
# The main job on the embedded engine: installs what is missing, builds
# zelvar, creates a demo installation (SQLite databases filled with a store's
# data) in demo/ and runs start-up and one synchronization cycle in it.
# Run it again to start from a fresh demo.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
build_dir=${ZELVAR_BUILD_DIR:-build}
demo_dir=${1:-demo}

scripts/install-deps.sh --demo
# A fresh build folder builds the program alone; one the tests configured
# stays as it is.
testing=()
[[ -f $build_dir/CMakeCache.txt ]] || testing=(-DBUILD_TESTING=OFF)
cmake -S . -B "$build_dir" -G Ninja "${testing[@]}" >/dev/null
cmake --build "$build_dir" --parallel --target zelvar

rm -rf "$demo_dir"
"$build_dir/src/main/zelvar" --demo "$demo_dir"
cd "$demo_dir"
# The program reads Tamborel.ini and aliases.ini from its current directory;
# its autostart entry goes to the demo's own configuration folder.
export XDG_CONFIG_HOME="$PWD/.config"
exec "$repo/$build_dir/src/main/zelvar" --once
