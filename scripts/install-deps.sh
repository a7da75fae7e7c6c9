#!/usr/bin/env bash
# Installs the Debian packages a target needs, when they are missing.
# As root it runs apt-get; otherwise it prints the one line to run.
#   scripts/install-deps.sh build   compiler, CMake, the IBM ROM fonts the
#                                   VGA fonts are made from and FreeType,
#                                   libpng, giflib and FFmpeg's libraries for
#                                   --export, SDL2 for --window
#   scripts/install-deps.sh test    the above, GoogleTest, clang with libFuzzer,
#                                   an X server (Xvfb) with Xlib and XTest
#                                   for the window's tests, and man, bash's
#                                   completion and the desktop entry checker
#                                   for the install's tests, pyte for the
#                                   start-up questions' test on a terminal
#                                   that prints what it does not know
#   scripts/install-deps.sh bench   the above but clang
#   scripts/install-deps.sh web     the build's and emscripten with node, for
#                                   make web
#   scripts/install-deps.sh web-test  the above and chromium, for the page's
#                                   tests and benchmark
#   scripts/install-deps.sh deb     the build's and Debian's package tools
#                                   (debhelper, dpkg-dev, fakeroot), for make deb
#   scripts/install-deps.sh deb-check  the above and debootstrap, for the
#                                   package's check in a fresh Debian
set -euo pipefail

# The VGA's fonts: the IBM VGA 8x16 comes with fonts-pc, the IBM 8x8 with
# fonts-pc-extra; FreeType rasterises them at build time.
want=(g++ cmake make pkg-config fonts-pc fonts-pc-extra libfreetype-dev libpng-dev)
# GIF and video export: giflib, and FFmpeg's libraries (Debian's libavcodec
# brings the libx264 and libvpx encoders with it).
want+=(libgif-dev libavcodec-dev libavformat-dev libavutil-dev)
# The window.
want+=(libsdl2-dev)
case "${1:-build}" in
  build) ;;
  test) want+=(libgtest-dev clang libclang-rt-14-dev xvfb libx11-dev libxtst-dev man-db bash-completion desktop-file-utils python3-pyte) ;;
  bench) want+=(libgtest-dev xvfb libx11-dev libxtst-dev) ;;
  web) want+=(emscripten nodejs) ;;
  web-test) want+=(emscripten nodejs chromium) ;;
  deb) want+=(debhelper dpkg-dev fakeroot) ;;
  deb-check) want+=(debhelper dpkg-dev fakeroot debootstrap) ;;
  *) echo "install-deps: unknown target '$1' (build, test, bench, web, web-test, deb or deb-check)" >&2; exit 2 ;;
esac

missing=()
for p in "${want[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  # apt's unpack log runs to a thousand lines: it is kept in a file, and
  # shown only when apt fails.
  log=$(mktemp "${TMPDIR:-/tmp}/vif-install-deps.XXXXXX.log")
  echo "install-deps: installing ${missing[*]} (apt's log: $log)"
  export DEBIAN_FRONTEND=noninteractive
  if ! { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "install-deps: apt-get could not install ${missing[*]}; its whole log is $log" >&2
    exit 1
  fi
else
  echo "install-deps: missing packages; run: sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
