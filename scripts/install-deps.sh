#!/usr/bin/env bash
# Installs the Debian packages a target needs, when they are missing.
# As root it runs apt-get; otherwise it prints the one line to run.
#   scripts/install-deps.sh build   compiler, CMake, SDL2 for --window
#   scripts/install-deps.sh test    the above, GoogleTest, and an X server
#                                   (Xvfb) with Xlib and XTest for the
#                                   window's tests
#   scripts/install-deps.sh bench   the above
set -euo pipefail

want=(g++ cmake make pkg-config libsdl2-dev)
case "${1:-build}" in
  build) ;;
  test | bench) want+=(libgtest-dev xvfb libx11-dev libxtst-dev) ;;
  *) echo "install-deps: unknown target '$1' (build, test or bench)" >&2; exit 2 ;;
esac

missing=()
for p in "${want[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "install-deps: missing packages; run: sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
