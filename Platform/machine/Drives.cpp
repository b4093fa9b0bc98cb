#include "machine/Drives.h"

#include "crt/Utf.h"
#include "machine/Machine.h"

namespace kr::machine {

namespace {

bool hasDrive(std::string_view path) { return path.size() >= 2 && path[1] == ':'; }

}  // namespace

std::string hostFilePath(std::u16string_view windowsPath) {
  std::string path = toUtf8(windowsPath);
  if (path.empty() || path[0] == '\\') return {};
  if (hasDrive(path)) return Machine::current().hostPath(path);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace kr::machine
