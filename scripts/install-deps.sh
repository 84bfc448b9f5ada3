#!/usr/bin/env bash
# install-deps.sh PACKAGE...: installs those of the Debian packages that are
# missing, without questions; does nothing when all are there.
set -euo pipefail
missing=()
for package in "$@"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
# Another package manager at work (an unattended upgrade, a second set-up)
# holds its locks: wait for it, up to five minutes, instead of failing.
apt_get() {
  local waited=0 errors
  errors=$(mktemp)
  until $sudo apt-get -o DPkg::Lock::Timeout=300 "$@" 2>"$errors"; do
    if grep -q "Could not get lock" "$errors" && [ $waited -lt 300 ]; then
      [ $waited -eq 0 ] && echo "waiting for another package manager to finish (up to 5 minutes)"
      sleep 5
      waited=$((waited + 5))
    else
      cat "$errors" >&2
      rm -f "$errors"
      return 1
    fi
  done
  cat "$errors" >&2
  rm -f "$errors"
}
apt_get update -q
apt_get install -y -q --no-install-recommends "${missing[@]}"
