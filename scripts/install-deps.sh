#!/usr/bin/env bash
# Installs the Debian 12 packages the build needs, only those that are missing, as root or
# through sudo. apt's output goes to a log file; the terminal gets one line.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang-format
  libpoco-dev libssl-dev libsqlite3-dev sqlite3
  unixodbc-dev tdsodbc libsqliteodbc
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "installing packages needs root, and sudo is not installed. As root, run:" >&2
    echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
    echo "then run this again." >&2
    exit 1
  fi
  as_root=(sudo)
  # Any password prompt comes now, before the output goes to the log.
  sudo -v
fi

# A new file of a name nobody can foresee, as the script may run as root.
log=$(mktemp "${TMPDIR:-/tmp}/krinstallnative-install-deps-XXXXXX")
echo "installing what is missing: ${missing[*]} (apt's output goes to $log)"
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q)
if ! { "${apt[@]}" update && "${apt[@]}" install -y --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  echo "installing the packages failed; the end of $log:" >&2
  tail -n 20 "$log" >&2
  exit 1
fi
