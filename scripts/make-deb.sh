#!/usr/bin/env bash
# Builds the Debian package with dpkg-buildpackage from a copy of the tree,
# so that the build and its files stay in the package's build dir.
#   scripts/make-deb.sh DEB_BUILD_DIR
set -euo pipefail
out=$(mkdir -p "$1" && cd "$1" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

version=$(dpkg-parsechangelog -S Version)
cmake_version=$(sed -n 's/^project(vif-intro VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [[ $version != "$cmake_version" ]]; then
  echo "make deb: debian/changelog is at $version but CMakeLists.txt at $cmake_version; add a changelog entry (dch -v $cmake_version)" >&2
  exit 2
fi

# The tree as git knows it (tracked and new files, not the ignored build
# dirs); outside a checkout, everything but the build dirs.
src="$out/vif-intro-$version"
rm -rf "$src" "$out"/vif-intro_* "$out"/vif-intro-dbgsym_*
mkdir -p "$src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [[ -e $f ]] && printf '%s\0' "$f"; done |
    tar -c --null -T - | tar -x -C "$src"
else
  tar -c --exclude='./build*' --exclude='./.git' . | tar -x -C "$src"
fi

(cd "$src" && dpkg-buildpackage -us -uc -b -j"${JOBS:-6}") >"$out/build.log" 2>&1 || {
  tail -40 "$out/build.log"
  echo "make deb: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
  exit 1
}
deb=$(ls "$out"/vif-intro_"$version"_*.deb)
# Its findings, the informational ones too, when lintian is here.
if command -v lintian >/dev/null; then
  lintian --display-info "$deb" 2>/dev/null | sed 's/^/lintian: /' || true
fi
echo "make deb: $deb"
dpkg-deb -f "$deb" Depends Recommends Built-Using | awk '{ print "  " $0 }'
