#!/usr/bin/env bash
# The main road of a server installation, on a freshly made default emulated machine.
set -euo pipefail
bin=$1
machine=$(mktemp -d /tmp/krsetup-main-XXXXXX)
trap 'rm -rf "$machine"' EXIT
krsetup() { "$bin/krsetup" "$@"; }

krsetup machine init "$machine/machine"
export KR_MACHINE="$machine/machine"

echo "== registry settings"
krsetup run SetLogLocation SetSharedLocation SetDirectoryWatcherLocation SetIISDefaultURL SetIsPrimaryServer \
  'KR_LOGS_FOLDER=C:\ProgramData\Tallyvane\Logs\' 'KR_SHARED_FOLDER=C:\ProgramData\Tallyvane\Common\' \
  'APPDIR=C:\Program Files (x86)\Tallyvane\' KR_WEB_PORT_SSL=48111 KR_WEB_VIR_DIR=KRVWeb KR_SETUP_GLOBAL_TYPE=1

echo "== the product key"
krsetup reg query 'HKLM\SOFTWARE\Corvane\Tallyvane' /reg:64
