#include "KRLogger/LogLocation.h"

#include <iterator>

#include "system/SoftwareKey.h"
#include "win32/File.h"
#include "win32/Process.h"

namespace {

constexpr const char16_t* kLogLocationValue = u"LogLocation";
// GetModuleFileNameW fills at most this many characters however large the buffer.
constexpr std::size_t kLongestModulePath = 32768;

// "LogLocation" as read, whatever its type; empty when it cannot be read.
std::u16string ReadLogLocationValue(HKEY key) {
  char16_t buffer[1024] = {};
  DWORD size = sizeof buffer;
  RegQueryValueExW(key, kLogLocationValue, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
  // A value that filled the buffer without its terminating zero is cut to the buffer.
  buffer[std::size(buffer) - 1] = u'\0';
  return buffer;
}

std::u16string LogFolderOf(std::u16string location) {
  if (location.empty()) location = GetModuleDirectory() + u"\\Logs";
  if (location.back() != u'\\') location += u'\\';
  return location;
}

}  // namespace

std::u16string GetModuleDirectory() {
  std::u16string path(260, u'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size() || path.size() >= kLongestModulePath) {
      path.resize(length < path.size() ? length : path.size());
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto slash = path.rfind(u'\\');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

std::u16string GetLogLocation() {
  HKEY key = nullptr;
  std::u16string location;
  if (OpenSoftwareKey(kProductSubKey, false, ProductKeyView(), key)) {
    location = ReadLogLocationValue(key);
    RegCloseKey(key);
  }
  return LogFolderOf(location);
}

std::u16string GetLogFilePath() {
  const std::u16string folder = GetLogLocation();
  if (CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return folder + kLogFileName;
  return kLogFileName;
}

std::u16string FindLogLocation(bool underWow64) {
  // An absent key holds no value: GetLogLocation, which would create it, finds none either.
  HKEY key = nullptr;
  std::u16string location;
  if (OpenExistingProductKey(underWow64, key)) {
    location = ReadLogLocationValue(key);
    RegCloseKey(key);
  }
  return LogFolderOf(location);
}
