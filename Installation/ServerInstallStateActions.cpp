// Actions that record the course of a server installation for the rest of the product:
// the server's row in Services is marked while it installs, and a restart that the
// installation leaves pending is recorded in the row, as an administrator notification
// and in the product key.
#include "CustomAction.h"
#include "MsiProperties.h"
#include "crt/WideString.h"
#include "database/KRVDB.h"
#include "system/MachineInfo.h"
#include "system/SoftwareKey.h"
#include "system/UtcTime.h"
#include "win32/Time.h"

namespace {

// Flags of Services.ConditionBits.
constexpr std::int32_t kInstallingFlag = 0x8;
constexpr std::int32_t kRestartPendingFlag = 0x10;
constexpr std::int32_t kFlagsResetByInstall = 0x100 | 0x400;

constexpr std::int32_t kRestartNotificationType = 3;

constexpr const char16_t* kPostNotification =
    u"IF EXISTS (Select NULL From AdminNotifications Where [Type]=:type AND (:printerid is null OR "
    u"[PrinterID]=:printerid) AND (:serverid is null OR [ServiceID] = :serverid)) UPDATE [AdminNotifications] SET "
    u"[Error] = :error, [ErrorInfo]=:errorinfo, LastUpdateUTC=:lastUpdate Where [Type]=:type AND (:printerid is "
    u"null OR [PrinterID]=:printerid) AND (:serverid is null OR [ServiceID] = :serverid) ELSE INSERT INTO "
    u"[AdminNotifications] ([Type],[PrinterID],[ServiceID],[Error],[ErrorInfo],[LastUpdateUTC]) VALUES "
    u"(:type,:printerid,:serverid,:error,:errorinfo,:lastUpdate)";

// This server's ServiceID in the product database; 0 when the database cannot be reached
// or has no active row for this computer.
std::int32_t ThisServerServiceId(Database::CKRVDB& database) {
  if (!database.Connect()) return 0;
  return database.GetServiceId(GetComputerNetBIOSName().c_str(), nullptr);
}

// A restart scheduled for the end of the installation, or asked for by the package.
bool RestartPending(MSIHANDLE install) {
  if (MsiGetMode(install, MSIRUNMODE_REBOOTATEND)) return true;
  WCHAR required[256];
  return ReadPropertyInto(install, u"KR_RebootRequired", required) == ERROR_SUCCESS && _wtoi(required) != 0;
}

// Inserts the pending-restart notification of this server, or refreshes the one there is.
void PostRestartNotification(Database::CKRVDB& database, std::int32_t serviceId) {
  if (!database.SetQuery(kPostNotification)) return;
  database.BindLong(u"printerid", 0, true);
  database.BindLong(u"serverid", serviceId, true);
  database.BindLong(u"type", kRestartNotificationType, false);
  database.BindLong(u"error", 0, false);
  database.BindLong(u"errorinfo", 0, false);
  database.BindDateTime(u"lastUpdate", GetUtcNow());
  if (database.Execute()) database.CloseQuery();
}

void WriteRestartTick() {
  HKEY key = nullptr;
  if (!OpenSoftwareKey(kProductSubKey, true, ProductKeyView(), key)) return;
  const DWORD tick = GetTickCount();
  RegSetValueExW(key, u"LastServerRebootRequired", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&tick), sizeof tick);
  RegCloseKey(key);
}

}  // namespace

KR_CUSTOM_ACTION SetServiceHasStartedInstalling(MSIHANDLE) {
  Database::CKRVDB database;
  if (const std::int32_t serviceId = ThisServerServiceId(database)) {
    database.SetServiceConditionBits(serviceId, kInstallingFlag, false);
    database.SetServiceConditionBits(serviceId, kFlagsResetByInstall, true);
  }
  return kActionSuccess;
}

KR_CUSTOM_ACTION SetServiceInstallComplete(MSIHANDLE install) {
  const bool restartPending = RestartPending(install);
  Database::CKRVDB database;
  if (const std::int32_t serviceId = ThisServerServiceId(database)) {
    database.SetServiceConditionBits(serviceId, kInstallingFlag, true);
    if (restartPending) {
      database.SetServiceConditionBits(serviceId, kRestartPendingFlag, false);
      PostRestartNotification(database, serviceId);
    }
  }
  if (restartPending) WriteRestartTick();
  return kActionSuccess;
}

KR_CUSTOM_ACTION FailInstallByUser(MSIHANDLE) { return kActionUserExit; }
