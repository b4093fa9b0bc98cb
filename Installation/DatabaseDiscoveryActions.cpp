// Finds out what exists before the product's database is chosen or created: which
// database the primary server's tracking service uses, and whether the chosen SQL Server
// already holds a database of the chosen name, since when, and for which primary server.
#include "CustomAction.h"
#include "MsiProperties.h"
#include "crt/WideString.h"
#include "database/SQLDB.h"
#include "system/MachineInfo.h"
#include "system/ServiceStatus.h"
#include "system/SqlServerName.h"
#include "system/UtcTime.h"
#include "win32/Process.h"
#include "win32/Registry.h"

namespace {

constexpr const char16_t* kInstanceNamesKey = u"SOFTWARE\\Microsoft\\Microsoft SQL Server\\Instance Names\\SQL";
constexpr const char16_t* kDatabaseCreatedQuery =
    u"SELECT crdate FROM master..sysdatabases WHERE name=:KR_DATABASE_CATALOG ";
constexpr const char16_t* kPrimaryServerQuery = u"Select NetBIOSName From Services WHERE [Type]=:Type ";
constexpr std::int32_t kPrimaryServerType = 3;

// Whether the instance is registered in one view of the registry.
bool InstanceRegisteredIn(const std::u16string& instance, REGSAM access) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstanceNamesKey, 0, access, &key) != ERROR_SUCCESS) return false;
  BYTE value[260] = {};
  DWORD size = sizeof value;
  const LSTATUS status = RegQueryValueExW(key, instance.c_str(), nullptr, nullptr, value, &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

bool RunsUnderWow64() {
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// Whether the SQL Server instance on this computer that would hold the database exists:
// in the process's own registry view, or under WOW64 also in the 64-bit view.
bool LocalInstanceInstalled(const std::u16string& instance) {
  if (InstanceRegisteredIn(instance, KEY_READ)) return true;
  return RunsUnderWow64() && InstanceRegisteredIn(instance, KEY_READ | KEY_WOW64_64KEY);
}

// Sets KR_EXISTING_PRIMARY_SERVER when the database records another computer as its
// primary server.
void ReportRecordedPrimaryServer(MSIHANDLE install, const std::u16string& server, const std::u16string& instance,
                                 const std::u16string& catalog) {
  Database::CSQLDB database(server.c_str(), instance.c_str(), catalog.c_str(), ConnectionProtocolUnspecified);
  if (!database.Connect() || !database.SetQuery(kPrimaryServerQuery)) return;
  database.BindLong(u"Type", kPrimaryServerType, false);
  if (!database.Execute()) return;
  if (database.FetchNext()) {
    const std::u16string recorded = database.GetFieldString(u"NetBIOSName");
    if (_wcsicmp(recorded.c_str(), GetComputerNetBIOSName().c_str()) != 0)
      MsiSetPropertyW(install, u"KR_EXISTING_PRIMARY_SERVER", recorded.c_str());
  }
  database.CloseQuery();
}

// False only when the server answered that it has no database of that name.
bool DatabaseMayExist(MSIHANDLE install, const std::u16string& serverText, const std::u16string& catalog) {
  std::u16string server, instance;
  std::int32_t isThisComputer = 0;
  SplitSqlServerName(serverText, server, instance, isThisComputer);
  Database::CSQLDB master(server.c_str(), instance.c_str(), u"master", ConnectionProtocolUnspecified);
  if (!master.Connect() || !master.SetQuery(kDatabaseCreatedQuery)) return true;
  master.BindString(u"KR_DATABASE_CATALOG", catalog, false);
  if (!master.Execute()) return true;
  if (!master.FetchNext()) return false;
  const std::u16string created = FormatDateForDisplay(master.GetFieldDateTime(u"crdate"));
  MsiSetPropertyW(install, u"KR_EXISTING_DATABASE_CREATED", created.c_str());
  ReportRecordedPrimaryServer(install, server, instance, catalog);
  return true;
}

// For the Express instance that setup installs: false when it is meant for this computer
// and is not installed there.
bool ExpressInstanceMayHoldDatabase(const std::u16string& serverText) {
  std::u16string server, instance;
  std::int32_t isThisComputer = 0;
  SplitSqlServerName(serverText, server, instance, isThisComputer);
  return !isThisComputer || LocalInstanceInstalled(instance);
}

// KR_PRIMARY_SERVER_RESULT for the state of the primary server's tracking service.
const char16_t* PrimaryServerResult(TrackingServiceState state) {
  switch (state) {
    case TrackingServiceRunning:
      return u"0";
    case TrackingServiceNotInstalled:
    case TrackingServiceServerUnreachable:
      return u"2";
    case TrackingServiceAccessDenied:
      return u"5";
    default:
      return u"1";
  }
}

// The computer to ask: the name without two leading backslashes.
std::u16string ComputerToAsk(const std::u16string& name) {
  if (name.size() > 2 && name[0] == u'\\' && name[1] == u'\\') return name.substr(2);
  return name;
}

}  // namespace

KR_CUSTOM_ACTION GetDatabaseConnectionInformation(MSIHANDLE install) {
  WCHAR primary[260];
  // A name too long for the buffer is no computer's name: it counts as none given.
  if (!ReadPresentProperty(install, u"KR_PRIMARY_SERVER", primary)) {
    MsiSetPropertyW(install, u"KR_PRIMARY_SERVER_RESULT", u"2");
    return kActionSuccess;
  }
  CServiceStatus status;
  status.server = ComputerToAsk(primary);
  if (!QueryTrackingServiceState(status)) return kActionSuccess;
  // Only the service's own answer names its database; a state from the Service Control
  // Manager or a reply that did not parse leaves the properties as they were.
  if (status.state == TrackingServiceRunning && status.valuesFromService) {
    MsiSetPropertyW(install, u"KR_DATABASE_SERVER", status.databaseServer.c_str());
    MsiSetPropertyW(install, u"KR_DATABASE_CATALOG", status.databaseCatalog.c_str());
  }
  MsiSetPropertyW(install, u"KR_PRIMARY_SERVER_RESULT", PrimaryServerResult(status.state));
  return kActionSuccess;
}

KR_CUSTOM_ACTION CheckForExistingDatabase(MSIHANDLE install) {
  WCHAR server[260], catalog[260], useExpress[260];
  ReadPropertyInto(install, u"KR_DATABASE_SERVER", server);
  ReadPropertyInto(install, u"KR_DATABASE_CATALOG", catalog);
  ReadPropertyInto(install, u"KR_DATABASE_USE_EXPRESS", useExpress);
  bool mayExist = true;
  if (server[0] && catalog[0]) {
    const bool express = std::u16string_view(useExpress) == u"1";
    mayExist = (!express || ExpressInstanceMayHoldDatabase(server)) && DatabaseMayExist(install, server, catalog);
  }
  if (!mayExist) {
    MsiSetPropertyW(install, u"KR_EXISTING_DATABASE_DETECTED", u"0");
    MsiSetPropertyW(install, u"KR_EXISTING_DATABASE_CREATED", u"");
    return kActionSuccess;
  }
  MsiSetPropertyW(install, u"KR_EXISTING_DATABASE_DETECTED", u"1");
  return kActionSuccess;
}
