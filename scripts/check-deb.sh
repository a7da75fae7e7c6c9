#!/usr/bin/env bash
# Checks the package make deb built:
#   [DEB_BUILD=build-deb] scripts/check-deb.sh [--chroot]
# 1. make install into a scratch DESTDIR (PREFIX=/usr) lays out the same
#    files as the package (the package's man page and docs gzipped, plus its
#    copyright, changelog and lintian overrides, as Debian has them; the
#    licence make install puts beside the README is the package's copyright).
# 2. With --chroot: a fresh Debian bookworm (debootstrap from this machine's
#    Debian mirror, which scripts/apt-mirror.sh finds in apt's sources, or
#    from DEBIAN_MIRROR=URL, in DEB_BUILD) installs the package with apt,
#    which resolves its Depends, and there vif-intro --version, --headless,
#    the animations' exports and man vif-intro work. Needs root and the
#    network.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
out=$(mkdir -p "${DEB_BUILD:-build-deb}" && cd "${DEB_BUILD:-build-deb}" && pwd)
deb=$(ls "$out"/vif-intro_*_*.deb 2>/dev/null | head -1 || true)
if [[ -z $deb ]]; then
  echo "check-deb: no package in $out; run make deb first" >&2
  exit 2
fi
scratch=$(mktemp -d)
trap 'rm -rf --one-file-system "$scratch"' EXIT

# 1. The two file lists.
make --no-print-directory install BUILD="$out/install-build" PREFIX=/usr DESTDIR="$scratch/root" >/dev/null
(cd "$scratch/root" && find . \( -type f -o -type l \) | sed 's|^\./||' |
  grep -vxF usr/share/doc/vif-intro/LICENSE | sort) >"$scratch/installed"
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' |
  grep -vxE 'usr/share/doc/vif-intro/(copyright|changelog\.gz)|usr/share/lintian/overrides/vif-intro' |
  sed -E 's#^(usr/share/(man|doc)/.*)\.gz$#\1#' | sort >"$scratch/packaged"
if ! diff -u --label "make install" --label "$(basename "$deb")" "$scratch/installed" "$scratch/packaged"; then
  echo "check-deb: make install and the package lay out different files" >&2
  exit 1
fi
echo "check-deb: make install and $(basename "$deb") lay out the same $(wc -l <"$scratch/installed") files"

[[ ${1:-} == --chroot ]] || exit 0

# 2. A fresh Debian. debootstrap once into a pristine tree; each check runs
# in a copy of it, so every install starts from a system that never had it.
scripts/install-deps.sh deb-check
mirror=${DEBIAN_MIRROR:-}
if [[ -z $mirror ]] && ! mirror=$(scripts/apt-mirror.sh /etc/apt); then
  echo "check-deb: no Debian mirror in /etc/apt/sources.list or /etc/apt/sources.list.d/ to debootstrap from; name one with DEBIAN_MIRROR=URL" >&2
  exit 2
fi
pristine=$out/chroot-bookworm
if [[ ! -x $pristine/bin/bash ]]; then
  echo "check-deb: debootstrap bookworm from $mirror into $pristine"
  rm -rf --one-file-system "$pristine.part"
  debootstrap --variant=minbase bookworm "$pristine.part" "$mirror" >"$out/debootstrap.log" 2>&1 || {
    tail -20 "$out/debootstrap.log"
    exit 1
  }
  mv "$pristine.part" "$pristine"
fi
root=$out/chroot-check
rm -rf --one-file-system "$root"
cp -a "$pristine" "$root"
cp "$deb" "$root/tmp/"
in_chroot() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
in_chroot apt-get update -qq
in_chroot /bin/sh -c "DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/$(basename "$deb") man-db" >"$out/chroot-install.log" 2>&1 || {
  tail -20 "$out/chroot-install.log"
  echo "check-deb: apt-get install of the package failed in the chroot" >&2
  exit 1
}
echo "check-deb: installed in a fresh bookworm: $(in_chroot dpkg-query -W -f='${Package} ${Version}, ${Status}' vif-intro)"
in_chroot vif-intro --version
in_chroot vif-intro --headless --record /tmp/show.cast
echo "check-deb: vif-intro --headless: exit 0, $(in_chroot wc -l </dev/null /tmp/show.cast | cut -d' ' -f1) recording lines"
for file in show.apng show.gif show.mp4; do
  in_chroot vif-intro --export /tmp/$file
  echo "check-deb: vif-intro --export $file: $(in_chroot stat -c %s /tmp/$file) bytes"
done
in_chroot /bin/sh -c 'MANPAGER=cat MANWIDTH=80 man vif-intro' >"$scratch/man.txt"
head -3 "$scratch/man.txt"
grep -q -- '--export' "$scratch/man.txt"
echo "check-deb: man vif-intro: $(wc -l <"$scratch/man.txt") lines"
echo "check-deb: the package works in a fresh Debian"
# The pristine tree stays for the next check; the used one goes.
rm -rf --one-file-system "$root"
