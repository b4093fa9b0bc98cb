// Installer records and the messages actions send with them to the installer's log.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "crt/Utf.h"
#include "msi/Msi.h"
#include "msi/Session.h"

namespace {

// Record handles lie apart from session handles, so that neither is taken for the other.
constexpr MSIHANDLE kFirstRecordHandle = 0x40000000;

// The mutex guards both the map and the counter. Handles only count upwards, so a closed record's
// handle is not given out again by the next create.
struct Records {
  std::mutex mutex;
  std::map<MSIHANDLE, std::vector<std::u16string>> open;
  MSIHANDLE next = kFirstRecordHandle;
};

Records& records() {
  static Records all;
  return all;
}

// The template with each "[n]" of a field that the record has replaced by that field.
std::u16string formatRecord(const std::vector<std::u16string>& fields) {
  const std::u16string& pattern = fields[0];
  std::u16string text;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Without an opening bracket here, or without a closing one after it, close is npos and the
    // character is copied as it stands.
    const std::size_t close = pattern[i] == u'[' ? pattern.find(u']', i) : std::u16string::npos;
    std::size_t field = 0;
    // An empty "[]" names no field and stays in the text.
    bool digits = close != std::u16string::npos && close > i + 1;
    for (std::size_t j = i + 1; digits && j < close; ++j) {
      // Testing field before it is multiplied keeps a long run of digits from overflowing. With
      // three entries, "[999]" stops at the second digit, because 9 is already past the end.
      digits = pattern[j] >= u'0' && pattern[j] <= u'9' && field < fields.size();
      field = field * 10 + static_cast<std::size_t>(pattern[j] - u'0');
    }
    // "[0]" would put the template into itself, so it stays literal, as does a number beyond the
    // record. Inserted text is not scanned again, since i moves on in the pattern only.
    if (digits && field > 0 && field < fields.size()) {
      text += fields[field];
      i = close;
    } else {
      text += pattern[i];
    }
  }
  return text;
}

}  // namespace

extern "C" {

MSIHANDLE WINAPI MsiCreateRecord(UINT count) {
  if (count > 65535) return 0;
  auto& all = records();
  std::lock_guard lock(all.mutex);
  const MSIHANDLE handle = all.next++;
  // One more than count, because field 0 holds the template. formatRecord relies on that entry
  // being there.
  all.open[handle].resize(count + 1);
  return handle;
}

UINT WINAPI MsiRecordSetStringW(MSIHANDLE record, UINT field, LPCWSTR value) {
  auto& all = records();
  std::lock_guard lock(all.mutex);
  const auto found = all.open.find(record);
  if (found == all.open.end()) return ERROR_INVALID_HANDLE;
  if (field >= found->second.size()) return ERROR_INVALID_PARAMETER;
  found->second[field] = value ? value : u"";
  return ERROR_SUCCESS;
}

UINT WINAPI MsiCloseHandle(MSIHANDLE handle) {
  auto& all = records();
  std::lock_guard lock(all.mutex);
  return all.open.erase(handle) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

int WINAPI MsiProcessMessage(MSIHANDLE install, INSTALLMESSAGE type, MSIHANDLE record) {
  DWORD size = 0;
  // The length query serves only to test the session. It runs before the records are locked, so
  // the two mutexes are not held together.
  if (MsiGetPropertyW(install, u"ProductCode", nullptr, &size) == ERROR_INVALID_HANDLE) return -1;
  std::u16string text;
  {
    auto& all = records();
    std::lock_guard lock(all.mutex);
    const auto found = all.open.find(record);
    if (found == all.open.end()) return -1;
    text = formatRecord(found->second);
  }
  if ((static_cast<unsigned>(type) & 0xFF000000u) == static_cast<unsigned>(INSTALLMESSAGE_INFO))
    kr::msi::logLine(install, kr::toUtf8(text));
  return 0;
}

}  // extern "C"
