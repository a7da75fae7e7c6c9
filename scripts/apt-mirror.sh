#!/usr/bin/env bash
# Prints the Debian mirror this machine's apt uses, for debootstrap to fetch
# a fresh Debian from (scripts/check-deb.sh --chroot):
#   scripts/apt-mirror.sh [APT_DIR]      (default /etc/apt)
# It reads the sources as apt does, in either format: one-line "deb URI
# SUITE COMPONENTS" entries in APT_DIR/sources.list and sources.list.d/*.list
# (the only format of a debootstrapped Debian), and deb822 stanzas ("Types:",
# "URIs:", "Suites:") in sources.list.d/*.sources (Debian's own since
# bookworm's images); sources.list first, then sources.list.d/ by name.
# The mirror is the first enabled binary ("deb") source with a Debian suite
# that is not the security archive's; another vendor's repository (a suite
# such as "nodistro" or "cloud-sdk-bookworm") is passed over. With none,
# it prints nothing and exits 1.
set -euo pipefail
apt_dir=${1:-/etc/apt}

files=()
[[ -f $apt_dir/sources.list ]] && files+=("$apt_dir/sources.list")
shopt -s nullglob
for f in "$apt_dir"/sources.list.d/*; do
  [[ -f $f && ( $f == *.list || $f == *.sources ) ]] && files+=("$f")
done
[[ ${#files[@]} -gt 0 ]] || exit 1

awk '
  # Debian names its releases after Toy Story characters, and keeps aliases
  # for where they stand; -updates, -backports and -proposed-updates are
  # suites of the same archive.
  function debian_suite(suite) {
    sub(/-(updates|backports|proposed-updates)$/, "", suite)
    return suite ~ /^(jessie|stretch|buster|bullseye|bookworm|trixie|forky|duke|sid|oldoldstable|oldstable|stable|testing|unstable|experimental)$/
  }
  function mirror_of(types, uri, suites,    n, i, t, s, found) {
    n = split(types, t, /[ \t]+/)
    found = 0
    for (i = 1; i <= n; i++) if (t[i] == "deb") found = 1
    if (!found || uri !~ /^(https?|ftp|file):/ || uri ~ /security/) return ""
    n = split(suites, s, /[ \t]+/)
    for (i = 1; i <= n; i++) if (debian_suite(s[i])) return uri
    return ""
  }
  function answer(uri) { if (uri != "" && mirror == "") mirror = uri }
  # A deb822 stanza ends at a blank line or at the end of its file.
  function end_stanza(    n, u, i) {
    if (in_stanza && tolower(field["enabled"]) !~ /^(no|false|without|off|disable|0)$/) {
      n = split(field["uris"], u, /[ \t]+/)
      for (i = 1; i <= n; i++) answer(mirror_of(field["types"], u[i], field["suites"]))
    }
    delete field
    in_stanza = 0
    last = ""
  }
  mirror != "" { exit }
  FNR == 1 { end_stanza() }
  FILENAME ~ /\.sources$/ {
    if ($0 ~ /^[ \t]*#/) next
    if ($0 ~ /^[ \t]*$/) { end_stanza(); next }
    if ($0 ~ /^[ \t]/) {  # a field that goes on from the line before
      if (last != "") field[last] = field[last] " " $0
      next
    }
    colon = index($0, ":")
    if (colon == 0) next
    last = tolower(substr($0, 1, colon - 1))
    value = substr($0, colon + 1)
    gsub(/^[ \t]+|[ \t]+$/, "", value)
    field[last] = value
    in_stanza = 1
    next
  }
  {
    # One line: deb [ options ] URI SUITE COMPONENTS...
    line = $0
    sub(/#.*/, "", line)
    gsub(/\[[^]]*\]/, " ", line)
    n = split(line, w, /[ \t]+/)
    i = (w[1] == "") ? 2 : 1
    if (n >= i + 2) answer(mirror_of(w[i], w[i + 1], w[i + 2]))
  }
  END {
    if (mirror == "") end_stanza()
    if (mirror == "") exit 1
    print mirror
  }
' "${files[@]}"
