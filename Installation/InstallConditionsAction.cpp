// Reports the conditions under which the package warns about or refuses an installation:
// server features asked of a print-client-only setup, an upgrade that affects the
// database or the primary server, a version that does not match the primary server's,
// and an installed version that differs from this one in its revision only.
#include "CustomAction.h"
#include "MsiProperties.h"
#include "crt/WideFormat.h"
#include "crt/WideString.h"
#include "database/KRVDB.h"
#include "system/MachineInfo.h"
#include "system/SoftwareKey.h"
#include "system/VersionNumber.h"

namespace {

// Room given to the query of "Version": 128 bytes, 63 characters and the zero.
constexpr DWORD kVersionValueBytes = 128;

void SetFlag(MSIHANDLE install, const char16_t* name) { MsiSetPropertyW(install, name, u"1"); }

std::uint32_t SetupDatabaseVersion(MSIHANDLE install) {
  WCHAR text[260];
  if (ReadPropertyInto(install, u"KR_DatabaseVersion", text) != ERROR_SUCCESS) return 0;
  return static_cast<std::uint32_t>(_wtoi(text));
}

// Warnings and failures of an upgrade where other servers share the database.
void CheckSharedDatabase(MSIHANDLE install, bool isPrimary, const std::u16string& primaryVersion,
                         std::uint32_t databaseVersion, std::uint32_t setupVersion) {
  if (isPrimary) {
    SetFlag(install,
            databaseVersion < setupVersion ? u"KR_DATABASE_WILL_UPGRADE_WARNING" : u"KR_PRIMARY_WILL_UPGRADE_WARNING");
    return;
  }
  if (CVersionNumber(primaryVersion) < CVersionNumber(GetHostFileVersion()))
    SetFlag(install, u"KR_FAIL_NEWER_THAN_PRIMARY");
  else if (setupVersion < databaseVersion)
    SetFlag(install, u"KR_WARN_VERSION_IS_OLDER_THAN_PRIMARY");
}

// What the installed product's database says about this upgrade; quiet when it cannot
// be reached or this server has no active row in it.
void CheckDatabase(MSIHANDLE install) {
  Database::CKRVDB database;
  if (!database.Connect()) return;
  const std::u16string computer = GetComputerNetBIOSName();
  const std::uint32_t setupVersion = SetupDatabaseVersion(install);
  std::u16string primaryVersion;
  std::int32_t databaseVersion = 0;
  if (!database.GetVersionInfo(primaryVersion, databaseVersion)) return;
  std::int32_t isPrimary = 0;
  if (database.GetServiceId(computer.c_str(), &isPrimary) == 0) return;
  const std::int32_t otherServers = database.CountActiveServices(computer.c_str());
  WCHAR text[16];
  swprintf_s(text, 16, u"%d", databaseVersion);
  MsiSetPropertyW(install, u"KR_OriginalDatabaseVersion", text);
  if (otherServers > 0)
    CheckSharedDatabase(install, isPrimary != 0, primaryVersion, static_cast<std::uint32_t>(databaseVersion),
                        setupVersion);
}

// "Version" of the product key in the process's own registry view; empty when absent,
// unreadable or longer than 63 characters.
std::u16string InstalledVersion() {
  HKEY key = nullptr;
  if (!OpenSoftwareKey(kProductSubKey, false, kNativeRegistryView, key)) return {};
  WCHAR text[kVersionValueBytes / sizeof(WCHAR) + 1] = {};
  DWORD size = kVersionValueBytes;
  const LSTATUS status = RegQueryValueExW(key, u"Version", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? std::u16string(text) : std::u16string();
}

void CheckInstalledVersion(MSIHANDLE install) {
  const std::u16string installed = InstalledVersion();
  if (installed.empty()) return;
  MsiSetPropertyW(install, u"PreviousVersion", installed.c_str());
  const CVersionNumber previous(installed);
  if (previous.m_major == 0) return;
  const CVersionNumber host(GetHostFileVersion());
  const bool revisionOnly = previous.m_major == host.m_major && previous.m_minor == host.m_minor &&
                            previous.m_build == host.m_build && previous.m_revision != host.m_revision;
  MsiSetPropertyW(install, u"KR_FAIL_DIFFERENT_BUILD", revisionOnly ? u"1" : u"0");
}

}  // namespace

KR_CUSTOM_ACTION CheckInstallConditions(MSIHANDLE install) {
  const bool printClientOnly = IsMsiPropertyTrue(install, u"KR_PRINT_CLIENT_ONLY");
  const bool tracking = IsMsiPropertyTrue(install, u"KR_FEATURE_TRACKING");
  const bool adminConsole = IsMsiPropertyTrue(install, u"KR_FEATURE_ADMIN_CONSOLE");
  if (printClientOnly) {
    if (tracking || adminConsole) SetFlag(install, u"KR_FAIL_UPDATING_FULL_FROM_CLIENT");
    return kActionSuccess;
  }
  if (tracking) CheckDatabase(install);
  CheckInstalledVersion(install);
  return kActionSuccess;
}
