#!/usr/bin/env bash
# Removes the files make install puts under PREFIX within DESTDIR. The list
# comes from the install rules themselves, run into a scratch directory, so
# it cannot drift from what make install does.
#   scripts/uninstall.sh BUILD_DIR PREFIX [DESTDIR]
set -euo pipefail
build=$1
prefix=$2
destdir=${3:-}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
removed=0
while IFS= read -r -d '' file; do
  target="$destdir/${file#"$stage"/}"
  if [[ -e $target || -L $target ]]; then
    rm -f "$target"
    echo "-- Removed: $target"
    removed=$((removed + 1))
  fi
done < <(find "$stage" \( -type f -o -type l \) -print0 | sort -z)
# The program's own directory goes too; the shared ones (bin, man1, the
# icon theme) stay.
rmdir "$destdir$prefix/share/doc/vif-intro" 2>/dev/null || true
echo "uninstall: $removed files removed from $destdir$prefix"
