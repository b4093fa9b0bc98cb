#include "KRLogger/LoggingSetup.h"

#include <Poco/AutoPtr.h>
#include <Poco/FileChannel.h>
#include <Poco/FormattingChannel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <atomic>

#include "KRLogger/CrLfPatternFormatter.h"
#include "KRLogger/LogEntry.h"
#include "KRLogger/LogLocation.h"
#include "machine/Drives.h"
#include "system/SoftwareKey.h"
#include "win32/File.h"
#include "win32/Process.h"

namespace {

constexpr const char16_t* kLogLevelValue = u"LogLevel";

std::atomic<std::int32_t> setUpDone{0};
std::atomic<std::int32_t> currentLevel{kLogLevelDebug};

// The priority the root logger gets for a framework level.
int PocoPriorityOfLevel(std::int32_t level) {
  switch (level) {
    case kLogLevelFatal:
      return Poco::Message::PRIO_FATAL;
    case kLogLevelError:
      return Poco::Message::PRIO_ERROR;
    case kLogLevelTrace:
      return Poco::Message::PRIO_TRACE;
    default:
      return Poco::Message::PRIO_DEBUG;
  }
}

void WriteLevelValue(HKEY key, std::int32_t level) {
  const DWORD value = static_cast<DWORD>(level);
  RegSetValueExW(key, kLogLevelValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// "LogLevel" as stored; 2 written when it is absent; 0 when the key cannot be opened
// for writing, so that such a process logs fatal entries only.
std::int32_t ReadLogLevel() {
  HKEY key = nullptr;
  if (!OpenSoftwareKey(kProductSubKey, true, ProductKeyView(), key)) return kLogLevelFatal;
  DWORD value = 0;
  DWORD size = sizeof value;
  const LSTATUS status =
      RegQueryValueExW(key, kLogLevelValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
  std::int32_t level = kLogLevelDebug;
  if (status == ERROR_SUCCESS)
    level = static_cast<std::int32_t>(value);
  else if (status == ERROR_FILE_NOT_FOUND)
    WriteLevelValue(key, kLogLevelDebug);
  RegCloseKey(key);
  return level;
}

void BuildChain() {
  // POCO's file channel opens host paths: the Windows path is placed on the machine's drives.
  // A file that may not be written (a read-only machine) has no path: its entries are dropped.
  const std::string path = kr::machine::hostFilePathForWriting(GetLogFilePath());
  Poco::AutoPtr<Poco::FileChannel> file(new Poco::FileChannel);
  file->setProperty("path", path);
  file->setProperty("times", "local");
  file->setProperty("rotation", "10 M");
  Poco::AutoPtr<CrLfPatternFormatter> formatter(new CrLfPatternFormatter);
  formatter->setProperty("pattern", kBannerPattern);
  formatter->setProperty("times", "local");
  Poco::AutoPtr<Poco::FormattingChannel> chain(new Poco::FormattingChannel(formatter, file));
  Poco::Logger& root = Poco::Logger::root();
  root.setChannel(chain);
  WriteLogEntry(root, "Logging Initialized", Poco::Message::PRIO_INFORMATION);
  SetLogLevel(ReadLogLevel(), false);
  SetLogLevel(currentLevel.load(), true);
  formatter->setProperty("pattern", kRegularPattern);
}

// The chain holds code of this library (the formatter): it leaves POCO's loggers when
// the library unloads, so that no logger keeps it beyond.
struct ChainRelease {
  ~ChainRelease() {
    if (setUpDone.load() != 0) Poco::Logger::setChannel("", nullptr);
  }
} const chainRelease;

}  // namespace

void InitializeLogging() {
  if (setUpDone.exchange(1) != 0) return;
  try {
    BuildChain();
  } catch (...) {
    // A chain that cannot be built leaves the root logger as it was: entries are dropped.
  }
}

void SetLogLevel(std::int32_t level, bool force) {
  if (!force && level == currentLevel.load()) return;
  currentLevel.exchange(level);
  HKEY key = nullptr;
  if (OpenSoftwareKey(kProductSubKey, true, ProductKeyView(), key)) {
    WriteLevelValue(key, level);
    RegCloseKey(key);
  }
  Poco::Logger::root().setLevel(PocoPriorityOfLevel(level));
}

std::int32_t CurrentLogLevel() { return currentLevel.load(); }
