#include "ProductLogFile.h"

#include <filesystem>

#include "crt/Utf.h"
#include "machine/Drives.h"
#include "machine/Machine.h"
#include "machine/RegistryStore.h"

namespace krsetup {

namespace {

namespace fs = std::filesystem;
using kr::machine::Machine;

constexpr const char* kFileName = "KRLogging.log";

std::string logFolder(Machine& machine) {
  // The library opens the product key in the 64-bit view under WOW64 and in the native
  // view otherwise: neither is redirected, so the value is where the key is stored.
  std::string folder = kr::machine::registry::getString(machine.db(), kr::machine::registry::Root::LocalMachine,
                                                        "SOFTWARE\\Corvane\\Tallyvane", "LogLocation");
  if (folder.empty()) {
    const std::string image = machine.fact("process.image").value_or("");
    const auto slash = image.rfind('\\');
    folder = (slash == std::string::npos ? std::string() : image.substr(0, slash)) + "\\Logs";
  }
  if (folder.back() != '\\') folder += '\\';
  return folder;
}

}  // namespace

ProductLogFile productLogFile() {
  auto& machine = Machine::current();
  const std::string folder = logFolder(machine);
  std::string hostFolder = kr::machine::hostFilePath(kr::fromUtf8(folder));
  while (hostFolder.size() > 1 && hostFolder.back() == '/') hostFolder.pop_back();
  const fs::path parent = fs::path(hostFolder).parent_path();
  std::error_code ec;
  const bool usable = !hostFolder.empty() && (fs::is_directory(hostFolder, ec) ||
                                              fs::is_directory(parent.empty() ? fs::path(".") : parent, ec));
  if (!usable) return {kFileName, (fs::current_path(ec) / kFileName).string()};
  return {folder + kFileName, kr::machine::hostFilePath(kr::fromUtf8(folder + kFileName))};
}

std::string describeProductLogFile() {
  const ProductLogFile file = productLogFile();
  return file.windowsPath + " (" + file.hostPath + ")";
}

}  // namespace krsetup
