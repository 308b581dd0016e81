#!/usr/bin/env bash
# Installs what building and testing Zelvar needs on Debian 12, from Debian's
# own package registry. Runs unattended (no questions, waits for the package
# lock) and does nothing when every package is already installed.
#
#   install-deps.sh          building, the tests and their servers and desktop
#   install-deps.sh --demo   building the program and running it on SQLite only
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libqt6sql6-sqlite libqt6sql6-mysql
  libcurl4-openssl-dev libzip-dev zlib1g-dev libssl-dev libsqlite3-dev
)
case ${1:-} in
  --demo) ;;
  "")
    packages+=(
      libgtest-dev googletest pxlib-dev
      mariadb-server mariadb-client libmariadb-dev
      firebird3.0-server firebird3.0-utils libfbclient2 libqt6sql6-ibase
      unixodbc libqt6sql6-odbc odbc-mariadb
      vsftpd libpam-pwdfile openssl zip fonts-urw-base35
      xvfb xauth fonts-dejavu-core
      x11-utils xdotool trayer openbox wmctrl imagemagick sqlite3 util-linux
      systemd dpkg
    )
    ;;
  *)
    echo "install-deps: unknown option $1 (none, or --demo)" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
  echo "install-deps: all ${#packages[@]} packages already installed"
  exit 0
fi
echo "install-deps: missing: ${missing[*]}"

run_as_root=()
if ((EUID != 0)); then
  if ! command -v sudo >/dev/null; then
    echo "install-deps: not root and no sudo: install ${missing[*]} by hand" >&2
    exit 1
  fi
  run_as_root=(sudo --non-interactive env DEBIAN_FRONTEND=noninteractive)
fi

export DEBIAN_FRONTEND=noninteractive
apt_options=(-o DPkg::Lock::Timeout=300)
"${run_as_root[@]}" apt-get "${apt_options[@]}" update
"${run_as_root[@]}" apt-get install -y --no-install-recommends "${apt_options[@]}" "${packages[@]}"
