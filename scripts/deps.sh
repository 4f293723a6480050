#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when one is
# missing (one apt-get update first), through sudo when not root.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# A line is "package [command]": with a command, the package is needed only
# when that command is not on the PATH already (node and npm may come from
# elsewhere).
missing=()
while read -r p cmd; do
  [ -n "$p" ] || continue
  case "$p" in \#*) continue ;; esac
  if [ -n "${cmd:-}" ] && command -v "$cmd" >/dev/null 2>&1; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done < "$here/packages.txt"
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
