#!/usr/bin/env bash
# How close the symbol view comes to the show's own picture, against chafa
# drawing the same still in the same terminal.
#
#   scripts/compare-with-chafa.sh xterm|st [PROGRAM]
#
# Runs PROGRAM (default build/vif-intro) with --key '0:\r' in the terminal
# under Xvfb at its own default size, screenshots it at 1.4 s (the opening
# picture is still from 0.953 s to 1.973 s), then has chafa draw the
# program's export of that moment in as many cells. Both crops are compared
# with the export box-resized to them; the RMSE of each is printed (lower is
# closer). Needs Xvfb, the terminal, chafa and ImageMagick; a developer's
# look, not a test.
#
# The picture's area in the terminal, in pixels from the text area's corner,
# is the terminal's: xterm's default 6x13 cells and st's 7x15 hold 80x21
# cells of the picture at 80x24.
set -eu
kind=${1:?usage: compare-with-chafa.sh xterm|st [PROGRAM]}
program=$(realpath "${2:-build/vif-intro}")
at_ms=1400
case $kind in
  xterm) area=480x273 corner=2 ;;
  st) area=560x315 corner=2 ;;
  *) echo "compare-with-chafa.sh: no such terminal here: $kind (xterm or st)" >&2; exit 2 ;;
esac
[ -x "$program" ] || { echo "compare-with-chafa.sh: no program at $program (make, or name it)" >&2; exit 2; }
for tool in Xvfb chafa import compare convert; do
  command -v "$tool" >/dev/null || { echo "compare-with-chafa.sh: $tool is not installed" >&2; exit 2; }
done

out=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf -- "$out"' EXIT
"$program" --export "$out/still.png" --at "$at_ms"

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1
export DISPLAY=$display LANG=C.UTF-8

# In the terminal, `bash -c SCRIPT _ ARGS...`: the paths go in as arguments.
in_terminal() {
  case $kind in
    xterm) xterm -e bash -c "$@" >/dev/null 2>&1 & ;;
    st) stterm -e bash -c "$@" >/dev/null 2>&1 & ;;
  esac
  echo $!
}

terminal=$(in_terminal 'date +%s.%N > "$1.t"; mv "$1.t" "$1"; "$2" --key "0:\r"; sleep 3' _ "$out/started" "$program")
while [ ! -s "$out/started" ]; do sleep 0.01; done
target=$(echo "$(cat "$out/started") + $at_ms / 1000" | bc -l)
while (( $(echo "$(date +%s.%N) < $target" | bc -l) )); do sleep 0.005; done
import -window root "$out/ours.png"
# The show is 25 s; the terminal closes when it has ended.
while kill -0 "$terminal" 2>/dev/null; do sleep 0.5; done

terminal=$(in_terminal 'clear; chafa --size 80x21 --stretch "$1"; sleep 8' _ "$out/still.png")
sleep 3
import -window root "$out/chafa.png"
kill "$terminal" 2>/dev/null || true

convert "$out/still.png" -filter box -resize "$area!" "$out/still-area.png"
for who in ours chafa; do
  convert "$out/$who.png" -crop "$area+$corner+$corner" +repage "$out/$who-area.png"
  echo "$kind, $who: RMSE $(compare -metric RMSE "$out/$who-area.png" "$out/still-area.png" null: 2>&1)"
done
