#!/usr/bin/env bash
# The .deb as an administrator installs it: built by CPack from this build,
# unpacked into a scratch root (dpkg -x), its files where the README says,
# the alias file readable by its owner only, the package scripts that create
# the service user, and the service unit as systemd reads it.
#
#   deb_package.sh BUILD_FOLDER
set -euo pipefail

build=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/deb_package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "deb_package: $*" >&2
  exit 1
}

cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$work/cpack.log")"
deb=$(ls "$work"/out/zelvar_*.deb)
root="$work/root"
dpkg-deb -x "$deb" "$root"

for file in usr/bin/zelvar usr/lib/systemd/system/zelvar.service etc/zelvar/aliases.ini \
  usr/share/applications/zelvar.desktop usr/share/icons/hicolor/scalable/apps/zelvar.svg \
  usr/share/doc/zelvar/README.md; do
  [[ -f $root/$file ]] || fail "the package lacks /$file"
done
[[ -x $root/usr/bin/zelvar ]] || fail "/usr/bin/zelvar is not executable"
[[ $(stat -c %a "$root/etc/zelvar/aliases.ini") == 600 ]] ||
  fail "aliases.ini has mode $(stat -c %a "$root/etc/zelvar/aliases.ini"), not 600"
"$root/usr/bin/zelvar" --version | grep -q '^zelvar ' || fail "the packaged program does not answer --version"

dpkg-deb -e "$deb" "$work/control"
grep -q 'adduser --system' "$work/control/postinst" || fail "postinst creates no service user"
grep -q 'chmod 0600 /etc/zelvar/aliases.ini' "$work/control/postinst" || fail "postinst leaves aliases.ini open"
grep -qx '/etc/zelvar/aliases.ini' "$work/control/conffiles" || fail "aliases.ini is not a conffile"
sh -n "$work/control/postinst" && sh -n "$work/control/prerm" || fail "a package script does not parse"

unit="$root/usr/lib/systemd/system/zelvar.service"
grep -qx 'ExecStart=/usr/bin/zelvar --headless' "$unit" || fail "the unit does not run zelvar --headless"
grep -qx 'User=zelvar' "$unit" || fail "the unit does not run as the service user"
grep -qx 'WorkingDirectory=/var/lib/zelvar' "$unit" || fail "the unit does not run in the installation folder"
grep -qx 'Restart=on-failure' "$unit" || fail "the unit does not restart on failure"
if command -v systemd-analyze >/dev/null; then
  # systemd's own targets, for the unit's dependencies to resolve in the scratch root.
  cp -an /lib/systemd/system/. "$root/usr/lib/systemd/system/" 2>/dev/null || true
  systemd-analyze verify --root="$root" /usr/lib/systemd/system/zelvar.service >"$work/verify.log" 2>&1 ||
    fail "systemd-analyze verify: $(cat "$work/verify.log")"
  # What it says of the unit itself (the container's own limits may add lines of their own).
  ! grep -q 'zelvar' "$work/verify.log" || fail "systemd-analyze verify: $(cat "$work/verify.log")"
else
  fail "systemd-analyze is not installed (scripts/install-deps.sh installs it)"
fi
echo "deb_package: passed"
