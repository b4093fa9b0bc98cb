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

echo "== the service account"
service_password=$(head -c 18 /dev/urandom | base64)
printf '%s\n' "$service_password" | krsetup account add svc-tally --admin
krsetup run ExpandServiceAccount Validate_Login_DCOM GrantLogonAsAService SetIsDomain RequireServiceLogon \
  KR_SERVICE_ACCOUNT=svc-tally "KR_SERVICE_PASSWORD=$service_password" 'KR_DATABASE_SERVER=(local)\KRV'
krsetup account show svc-tally
