#include "ProductLogFile.h"

#include <unistd.h>

#include <filesystem>

#include "KRLogger/LogLocation.h"
#include "crt/Utf.h"
#include "machine/Drives.h"
#include "machine/Machine.h"

namespace krsetup {

namespace {

namespace fs = std::filesystem;

// Whether the library's CreateDirectoryW of the folder would succeed or find it there,
// asked without creating it.
bool folderUsable(const std::string& windowsFolder) {
  std::string host = kr::machine::hostFilePath(kr::fromUtf8(windowsFolder));
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  if (host.empty()) return false;
  std::error_code ec;
  if (fs::exists(host, ec)) return true;
  // A name the host cannot hold (a folder name over 255 bytes) cannot be created either.
  if (ec) return false;
  const fs::path parent = fs::path(host).parent_path().empty() ? fs::path(".") : fs::path(host).parent_path();
  if (!fs::is_directory(parent, ec) || ::access(parent.c_str(), W_OK) != 0) return false;
  return !(kr::machine::Machine::current().readOnly() && kr::machine::onMachine(host));
}

}  // namespace

ProductLogFile productLogFile() {
  // The library's own reading of "LogLocation", without creating the product key and
  // without taking an armed IsWow64Process fault meant for an action.
  const std::string folder = kr::toUtf8(FindLogLocation(kr::machine::Machine::current().flag("process.wow64")));
  if (!folderUsable(folder)) return {kr::toUtf8(kLogFileName), kr::machine::hostFilePath(kLogFileName)};
  const std::string file = folder + kr::toUtf8(kLogFileName);
  return {file, kr::machine::hostFilePath(kr::fromUtf8(file))};
}

std::string describeProductLogFile() {
  const ProductLogFile file = productLogFile();
  return file.windowsPath + " (" + file.hostPath + ")";
}

}  // namespace krsetup
