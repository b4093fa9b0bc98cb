/*
 * Maps Windows paths to host paths by giving relative ones a rooted form before the machine's
 * hostPath places them. An empty result means no place, and hostFilePathForWriting extends that to
 * files in a read-only machine's folder.
 */
#include "machine/Drives.h"

#include <algorithm>
#include <filesystem>

#include "crt/Utf.h"
#include "machine/Machine.h"

namespace kr::machine {

namespace {

bool hasDrive(std::string_view path) { return path.size() >= 2 && path[1] == ':'; }

// The installer runs its custom actions with the system folder as the current directory.
constexpr const char* kCurrentDirectory = "C:\\Windows\\System32\\";

}  // namespace

std::string hostFilePath(std::u16string_view windowsPath) {
  std::string path = toUtf8(windowsPath);
  if (hasDrive(path) || isRootedWithoutDrive(path)) return Machine::current().hostPath(path);
  // Paths rooted without a drive were handled above, so a leading separator here means a UNC path.
  if (path.empty() || path[0] == '\\' || path[0] == '/') return {};
  return Machine::current().hostPath(kCurrentDirectory + path);
}

bool onMachine(const std::string& hostPath) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(Machine::current().root(), ec);
  const fs::path path = fs::weakly_canonical(fs::absolute(hostPath, ec), ec);
  // Compares whole path components, so a root /m/a does not claim /m/ab. weakly_canonical has
  // resolved links and ".." by now, and accepts files that do not exist yet.
  const auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return !ec && rootEnd == root.end();
}

std::string hostFilePathForWriting(std::u16string_view windowsPath) {
  std::string path = hostFilePath(windowsPath);
  if (!path.empty() && Machine::current().readOnly() && onMachine(path)) return {};
  return path;
}

}  // namespace kr::machine
