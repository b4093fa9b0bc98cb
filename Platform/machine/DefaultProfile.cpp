// What a new machine starts with: a 64-bit Windows Server with the installer running as
// a 32-bit process, elevated, on the real clock in UTC.
#include <unistd.h>

#include <cctype>

#include "machine/MachineModule.h"
#include "machine/RegistryStore.h"
#include "win32/SystemInfo.h"

namespace kr::machine {

namespace {

using registry::Root;

// This host's name made a NetBIOS name: the first label, upper case, at most 15 characters.
std::string netbiosNameOfHost() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0 || !*host) return "KRSERVER";
  std::string name;
  for (const char* p = host; *p && *p != '.' && name.size() < 15; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) || *p == '-'
                ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p)))
                : '-';
  return name;
}

void setFactDefault(SqliteDb& db, const char* name, const char* value) {
  db.prepare("INSERT INTO facts(name, value) VALUES(?1, ?2)")
      .bind(1, std::string_view(name))
      .bind(2, std::string_view(value))
      .run();
}

void initDefaults(SqliteDb& db) {
  setFactDefault(db, "process.wow64", "1");
  setFactDefault(db, "process.elevated", "1");
  setFactDefault(db, "process.image", "C:\\Windows\\SysWOW64\\msiexec.exe");
  setFactDefault(db, "process.file_version", "5.0.17763.1");
  setFactDefault(db, "clock.mode", "real");
  setFactDefault(db, "time.zone", "UTC0");
  setFactDefault(db, "locale.short_date", "M/d/yyyy");

  const std::string name = netbiosNameOfHost();
  registry::setString(db, Root::LocalMachine, kComputerNameKey, "ComputerName", name);
  registry::setString(db, Root::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName",
                      "ComputerName", name);
  std::string host = name;
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  registry::setString(db, Root::LocalMachine, kTcpipParametersKey, "Hostname", host);
  registry::setString(db, Root::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", "ProductType",
                      "ServerNT");
  const char* version = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  registry::setString(db, Root::LocalMachine, version, "ProductName", "Windows Server 2019 Standard");
  registry::setString(db, Root::LocalMachine, version, "EditionID", "ServerStandard");
  registry::setString(db, Root::LocalMachine, version, "InstallationType", "Server");
  registry::setString(db, Root::LocalMachine, version, "CurrentVersion", "6.3");
  registry::setString(db, Root::LocalMachine, version, "CurrentBuildNumber", "17763");
  registry::setDword(db, Root::LocalMachine, version, "CurrentMajorVersionNumber", 10);
  registry::setDword(db, Root::LocalMachine, version, "CurrentMinorVersionNumber", 0);
  registry::ensurePath(db, Root::LocalMachine, "SOFTWARE\\WOW6432Node");
  // A full installation with the desktop: the Server Core level and the graphical tools.
  const char* levels = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Server\\ServerLevels";
  for (const char* level : {"ServerCore", "Server-Gui-Mgmt", "Server-Gui-Shell"})
    registry::setDword(db, Root::LocalMachine, levels, level, 1);
  // The print spooler's key, without "DisableServerFilePooling": file pooling is on.
  registry::ensurePath(db, Root::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\Print");
}

const ModuleRegistration registration{{"profile", [](SqliteDb&) {}, initDefaults, -50}};

}  // namespace

}  // namespace kr::machine
