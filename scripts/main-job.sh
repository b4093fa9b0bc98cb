#!/usr/bin/env bash
# The main road of a server installation, on a freshly made default emulated machine:
# the registry settings, the service account (tested against the local Express instance
# KRV with Windows authentication, then granted the right to log on as a service), the
# database connection (an SQL Server login on KRV), the silent road (the batch file of these
# choices, and its switches turned back into properties), then the server's install state in
# the product database, from the start of the installation to its end with a restart pending;
# last the road of a secondary server on a second machine, which asks this primary server's
# tracking service for the database, finds it and checks the upgrade against it.
set -euo pipefail
bin=$1
machine=$(mktemp -d /tmp/krsetup-main-XXXXXX)
trap 'rm -rf "$machine"' EXIT
krsetup() { "$bin/krsetup" "$@"; }

krsetup machine init "$machine/machine"
export KR_MACHINE="$machine/machine"
# The package has made the product's folders by the time its custom actions run.
mkdir -p "$machine/machine/drive_c/ProgramData/Tallyvane"
database='(local)\KRV@Tallyvane'
computer=$(krsetup reg query 'HKLM\SYSTEM\CurrentControlSet\Control\ComputerName\ComputerName' /v ComputerName |
  awk '$2 == "REG_SZ" { print $3 }')

echo "== registry settings"
krsetup run SetLogLocation SetSharedLocation SetDirectoryWatcherLocation SetIISDefaultURL SetIsPrimaryServer \
  'KR_LOGS_FOLDER=C:\ProgramData\Tallyvane\Logs\' 'KR_SHARED_FOLDER=C:\ProgramData\Tallyvane\Common\' \
  'APPDIR=C:\Program Files (x86)\Tallyvane\' KR_WEB_PORT_SSL=48111 KR_WEB_VIR_DIR=KRVWeb KR_SETUP_GLOBAL_TYPE=1

echo "== the product database on KRV, with this server ($computer) registered, ConditionBits 0x2500"
krsetup sql create-database KRV Tallyvane --schema-version 1702
krsetup sql run "$database" \
  "INSERT INTO Services (Type, Version, NetBIOSName, Active, ConditionBits) VALUES (3, '17.2', :name, 1, 9472)" \
  --param "name=$computer"
# The login's password is made for this run only and never shown.
password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
printf '%s\n' "$password" | krsetup sql login add KRV tallyvane --password-stdin

echo "== the service account $computer\\svc-tally, with a Windows login on KRV"
# Its password, too, is made for this run only and never shown.
service_password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
printf '%s\n' "$service_password" | krsetup account add svc-tally --admin
krsetup sql login add KRV "$computer\\svc-tally"
# Passwords reach the actions through standard input, never through the command line.
printf '%s\n' "$service_password" | krsetup run --property-stdin KR_SERVICE_PASSWORD \
  ExpandServiceAccount TestServiceLogon GrantLogonAsAService SetIsDomain RequireServiceLogon \
  KR_SERVICE_ACCOUNT=svc-tally 'KR_DATABASE_SERVER=(local)\KRV' KR_DATABASE_CATALOG=Tallyvane KR_DATABASE_USE_EXPRESS=0
unset service_password
krsetup account show svc-tally

echo "== the database connection"
printf '%s\n' "$password" | krsetup run --property-stdin KR_PASSWORD SetDatabaseConnection \
  'KR_DATABASE_SERVER=(local)\KRV' KR_DATABASE_CATALOG=Tallyvane KR_REMOTE_DB_AUTH_TYPE=2 KR_USER=tallyvane

echo "== the silent road: a batch file that repeats these choices, saved as C:\\Deploy\\SilentInstallation.bat"
mkdir -p "$machine/machine/drive_c/Deploy"
batch="$machine/machine/drive_c/Deploy/SilentInstallation.bat"
printf '%s\n' "$password" | krsetup run --property-stdin KR_PASSWORD \
  --save 'C:\Deploy\SilentInstallation.bat' CreateSilentInstallCommand \
  'AI_SETUPEXEPATH=C:\Media\Tallyvane Setup.exe' KR_FEATURE_TRACKING=1 KR_FEATURE_ADMIN_CONSOLE=1 \
  'KR_DATABASE_SERVER=(local)\KRV' KR_DATABASE_CATALOG=Tallyvane KR_REMOTE_DB_AUTH_TYPE=2 KR_USER=tallyvane
unset password
# One line and a zero byte; the password stands in it encrypted for today's day of the month.
tr -d '\0' <"$batch"
echo

echo "== ValidateSilentInstall with the batch file's switches (as the setup program passes them on)"
mapfile -t switches < <(tr -d '\0' <"$batch" | grep -o 'INSTALL_[A-Z_]*="[^"]*"' | sed -e 's/="\(.*\)"$/=\1/' -e 's/%%/%/g')
# The encrypted password opens with what stands beside it, so it goes on standard input
# like a password, not on a command line that other local users can read.
settings=() secret_names=() secrets=()
for switch in "${switches[@]}"; do
  case $switch in
    INSTALL_*_PASS=*) secret_names+=(--property-stdin "${switch%%=*}") secrets+=("${switch#*=}") ;;
    *) settings+=("$switch") ;;
  esac
done
# A marked password that does not open stops the action with 1603: its 0 here says it opened.
printf '%s\n' "${secrets[@]}" | krsetup run "${secret_names[@]}" ValidateSilentInstall "${settings[@]}"
unset secrets

services() { krsetup sql run "$database" "SELECT ServiceID, NetBIOSName, Type, Active, ConditionBits FROM Services"; }

echo "== the server starts installing: flag 0x8 set, 0x100 and 0x400 cleared (9472 -> 8200)"
krsetup run SetServiceHasStartedInstalling
services

echo "== the installation completes with a restart pending: 0x8 cleared, 0x10 set (8200 -> 8208)"
krsetup run SetServiceInstallComplete KR_RebootRequired=1
services
krsetup sql run "$database" \
  "SELECT NotificationID, Type, PrinterID, ServiceID, Error, ErrorInfo, LastUpdateUTC FROM AdminNotifications"
krsetup sql run "$database" "SELECT Version, Signature, SignatureHash FROM _DB_STATS"

echo "== the product key"
krsetup reg query 'HKLM\SOFTWARE\Corvane\Tallyvane' /reg:64

echo "== the product log's database lines"
grep -a '< Database >' "$machine/machine/drive_c/ProgramData/Tallyvane/Logs/KRLogging.log" || true

echo "== a secondary server: the machine SECOND1, whose network reaches this server as $computer"
secondary="$machine/secondary"
krsetup machine init "$secondary"
on_secondary() { KR_MACHINE="$secondary" krsetup "$@"; }
on_secondary reg add 'HKLM\SYSTEM\CurrentControlSet\Control\ComputerName\ComputerName' /v ComputerName /d SECOND1 /f
on_secondary reg add 'HKLM\SYSTEM\CurrentControlSet\Services\Tcpip\Parameters' /v Hostname /d second1 /f
on_secondary network add "$computer" "$KR_MACHINE"
# SECOND1 is already registered in the shared database, at the version installed before.
krsetup sql run "$database" \
  "INSERT INTO Services (Type, Version, NetBIOSName, Active, ConditionBits) VALUES (2, '17.2', 'SECOND1', 1, 0)"

echo "== the primary server's tracking service answers on \\\\$computer\\pipe\\KRVIpcAdminApi"
# Started as the program itself, so that $! is the serving process.
"$bin/krsetup" pipe serve --database-server "$computer\\KRV" --database-catalog Tallyvane --connectivity 1 \
  --version 17.2.0.0 --logon "$computer\\svc-tally" >"$machine/pipe.log" 2>&1 &
pipe_server=$!
trap 'kill "$pipe_server" 2>/dev/null || true; rm -rf "$machine"' EXIT
for _ in $(seq 100); do grep -q serving "$machine/pipe.log" && break; sleep 0.05; done
on_secondary run GetDatabaseConnectionInformation CheckForExistingDatabase "KR_PRIMARY_SERVER=\\\\$computer" \
  KR_DATABASE_USE_EXPRESS=0
echo "-- what the tracking service saw:"
cat "$machine/pipe.log"

echo "== SECOND1 stores that connection and checks the upgrade: a setup of 17.3 against a primary server at 17.2"
on_secondary run SetDatabaseConnection "KR_DATABASE_SERVER=$computer\\KRV" KR_DATABASE_CATALOG=Tallyvane
on_secondary run --fact process.file_version=17.3.0.0 CheckInstallConditions KR_FEATURE_TRACKING=1 \
  KR_DatabaseVersion=1702

echo "== the tracking service stops answering: the primary server's Service Control Manager is asked instead"
kill "$pipe_server"
wait "$pipe_server" || true
echo "-- where the service is not installed (2):"
on_secondary run GetDatabaseConnectionInformation "KR_PRIMARY_SERVER=$computer"
krsetup sc create ZERedeviva binPath= 'C:\Program Files (x86)\Tallyvane\ZERedeviva.exe' start= auto \
  obj= "$computer\\svc-tally" >/dev/null
echo "-- installed and stopped (1):"
on_secondary run GetDatabaseConnectionInformation "KR_PRIMARY_SERVER=$computer"
krsetup sc start ZERedeviva >/dev/null
echo "-- running, which names no database (0, the database properties left as they were):"
on_secondary run GetDatabaseConnectionInformation "KR_PRIMARY_SERVER=$computer"
echo "-- and a primary server that is not on the network:"
on_secondary run GetDatabaseConnectionInformation KR_PRIMARY_SERVER=OFFLINE1
