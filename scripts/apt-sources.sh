# shellcheck shell=bash
# Sourced by setup.sh and fresh-machine.sh: reading the machine's own apt sources.

# The Debian archive this machine already uses, as "URI KEYRING", read from its own
# apt sources (deb822 .sources files or one-line .list files) for the given suite
# ("bookworm", "bookworm-security"); prints nothing when there is none.
debian_archive() {
  local release=$1 f
  local deb822=() oneline=()
  for f in /etc/apt/sources.list.d/*.sources; do if [ -f "$f" ]; then deb822+=("$f"); fi; done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do if [ -f "$f" ]; then oneline+=("$f"); fi; done
  {
    if [ ${#deb822[@]} -gt 0 ]; then
      awk -v rel="$release" 'BEGIN { RS = ""; FS = "\n" }
        {
          types = ""; suites = ""; uri = ""; key = ""
          for (i = 1; i <= NF; i++) {
            if ($i ~ /^Types:/)     types = " " substr($i, 7) " "
            if ($i ~ /^Suites:/)    suites = " " substr($i, 8) " "
            if ($i ~ /^URIs:/)      { split(substr($i, 6), u, " "); uri = u[1] }
            if ($i ~ /^Signed-By:/) { split(substr($i, 11), k, " "); key = k[1] }
          }
          if (types ~ / deb / && suites ~ (" " rel " ") && uri != "") print uri, key
        }' "${deb822[@]}"
    fi
    if [ ${#oneline[@]} -gt 0 ]; then
      awk -v rel="$release" '$1 == "deb" {
          key = ""; n = 2
          if ($2 ~ /^\[/) {
            for (; n <= NF; n++) {
              if ($n ~ /signed-by=/) { key = $n; sub(/.*signed-by=/, "", key); sub(/\]$/, "", key) }
              if ($n ~ /\]$/) { n++; break }
            }
          }
          if ($(n + 1) == rel) print $n, key
        }' "${oneline[@]}"
    fi
  } | sed -n 1p
}
