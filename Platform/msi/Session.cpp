/*
 * Keeps the table of open installer sessions, each with its properties, run modes and callbacks,
 * behind one mutex. The host opens, changes and reads sessions by handle through the kr::msi
 * functions, while the extern "C" calls give actions access to the same table. Callbacks are
 * copied under the lock and called after it is released, so a callback may call back into these
 * functions without a deadlock. For an unknown handle the host functions do nothing or give an
 * empty result, and the property calls return ERROR_INVALID_HANDLE.
 */
#include "msi/Session.h"

#include <strings.h>

#include <cstring>
#include <mutex>
#include <set>
#include <unordered_map>

#include "crt/Utf.h"
#include "msi/Msi.h"

namespace kr::msi {

namespace {

// No property is stored with an empty value: openSession and MsiSetPropertyW both drop those. A
// mode is on when its number is in the set.
struct Session {
  Properties properties;
  std::set<int> modes;
  SessionEvents events;
};

// Handles start at 1, which leaves 0 free to mean "no session", as the custom-action kit uses it.
struct Sessions {
  std::mutex mutex;
  std::unordered_map<MSIHANDLE, Session> open;
  MSIHANDLE next = 1;
};

Sessions& sessions() {
  static Sessions all;
  return all;
}

struct ModeName {
  int mode;
  const char* name;
};

// The mode numbers have gaps (11, 14 and 15), so each name carries its number instead of standing
// at that index.
constexpr ModeName kModes[] = {{MSIRUNMODE_ADMIN, "ADMIN"},
                               {MSIRUNMODE_ADVERTISE, "ADVERTISE"},
                               {MSIRUNMODE_MAINTENANCE, "MAINTENANCE"},
                               {MSIRUNMODE_ROLLBACKENABLED, "ROLLBACKENABLED"},
                               {MSIRUNMODE_LOGENABLED, "LOGENABLED"},
                               {MSIRUNMODE_OPERATIONS, "OPERATIONS"},
                               {MSIRUNMODE_REBOOTATEND, "REBOOTATEND"},
                               {MSIRUNMODE_REBOOTNOW, "REBOOTNOW"},
                               {MSIRUNMODE_CABINET, "CABINET"},
                               {MSIRUNMODE_SOURCESHORTNAMES, "SOURCESHORTNAMES"},
                               {MSIRUNMODE_TARGETSHORTNAMES, "TARGETSHORTNAMES"},
                               {MSIRUNMODE_WINDOWS9X, "WINDOWS9X"},
                               {MSIRUNMODE_ZAWENABLED, "ZAWENABLED"},
                               {MSIRUNMODE_SCHEDULED, "SCHEDULED"},
                               {MSIRUNMODE_ROLLBACK, "ROLLBACK"},
                               {MSIRUNMODE_COMMIT, "COMMIT"}};

}  // namespace

MSIHANDLE openSession(Properties initial, SessionEvents events) {
  auto& all = sessions();
  std::lock_guard lock(all.mutex);
  const MSIHANDLE handle = all.next++;
  // Empty values are no properties at all, as on msiexec's command line.
  std::erase_if(initial, [](const auto& entry) { return entry.second.empty(); });
  all.open[handle] = Session{std::move(initial), {}, std::move(events)};
  return handle;
}

// A callback that another call copied before the session was closed can still run afterwards, so
// what it captures must outlive such calls.
void closeSession(MSIHANDLE session) {
  auto& all = sessions();
  std::lock_guard lock(all.mutex);
  all.open.erase(session);
}

void setMode(MSIHANDLE session, int mode, bool on) {
  auto& all = sessions();
  std::lock_guard lock(all.mutex);
  auto found = all.open.find(session);
  if (found == all.open.end()) return;
  if (on)
    found->second.modes.insert(mode);
  else
    found->second.modes.erase(mode);
}

// Gives a copy, which the caller can read without the lock and which later changes do not reach.
Properties properties(MSIHANDLE session) {
  auto& all = sessions();
  std::lock_guard lock(all.mutex);
  auto found = all.open.find(session);
  return found == all.open.end() ? Properties{} : found->second.properties;
}

// An unknown session and a missing property both give nullopt, so the caller cannot tell them
// apart.
std::optional<std::u16string> property(MSIHANDLE session, const std::u16string& name) {
  auto& all = sessions();
  std::lock_guard lock(all.mutex);
  auto found = all.open.find(session);
  if (found == all.open.end()) return std::nullopt;
  auto value = found->second.properties.find(name);
  if (value == found->second.properties.end()) return std::nullopt;
  return value->second;
}

void logLine(MSIHANDLE session, const std::string& line) {
  std::function<void(const std::string&)> sink;
  {
    auto& all = sessions();
    std::lock_guard lock(all.mutex);
    auto found = all.open.find(session);
    if (found == all.open.end()) return;
    sink = found->second.events.logLine;
  }
  // The host may leave the callback unset, and calling an empty std::function throws.
  if (sink) sink(line);
}

std::optional<int> parseMode(const std::string& name) {
  std::string bare = name;
  // 11 is the length of the prefix. "msirunmode_scheduled" becomes "scheduled", which matches
  // SCHEDULED regardless of case and gives 16.
  if (strncasecmp(bare.c_str(), "MSIRUNMODE_", 11) == 0) bare = bare.substr(11);
  for (const auto& entry : kModes)
    if (strcasecmp(entry.name, bare.c_str()) == 0) return entry.mode;
  return std::nullopt;
}

}  // namespace kr::msi

using kr::msi::sessions;

extern "C" {

UINT WINAPI MsiGetPropertyW(MSIHANDLE install, LPCWSTR name, LPWSTR value, DWORD* valueSize) {
  if (!name || (value && !valueSize)) return ERROR_INVALID_PARAMETER;
  auto& all = sessions();
  std::lock_guard lock(all.mutex);
  auto session = all.open.find(install);
  if (session == all.open.end()) return ERROR_INVALID_HANDLE;
  const auto found = session->second.properties.find(std::u16string_view(name));
  const std::u16string empty;
  const std::u16string& text = found == session->second.properties.end() ? empty : found->second;
  if (!valueSize) return ERROR_SUCCESS;
  // The caller's capacity has to be saved before the same variable receives the length of the
  // value.
  const DWORD room = *valueSize;
  *valueSize = static_cast<DWORD>(text.size());
  // A null buffer asks for the length only and counts as success.
  if (!value) return ERROR_SUCCESS;
  // This must come before room - 1 below, which would wrap round for an unsigned 0.
  if (room == 0) return ERROR_MORE_DATA;
  // The room includes the terminator. For "ABCDE" and a room of 4, three characters and the
  // terminator are written, the size becomes 5 and the result is ERROR_MORE_DATA.
  const std::size_t n = text.size() < room ? text.size() : room - 1;
  std::memcpy(value, text.data(), n * sizeof(WCHAR));
  value[n] = u'\0';
  return text.size() < room ? ERROR_SUCCESS : ERROR_MORE_DATA;
}

UINT WINAPI MsiSetPropertyW(MSIHANDLE install, LPCWSTR name, LPCWSTR value) {
  if (!name || !*name) return ERROR_INVALID_PARAMETER;
  decltype(kr::msi::SessionEvents::propertyChanged) notify;
  std::u16string oldValue;
  std::u16string newValue = value ? value : u"";
  {
    auto& all = sessions();
    std::lock_guard lock(all.mutex);
    auto session = all.open.find(install);
    if (session == all.open.end()) return ERROR_INVALID_HANDLE;
    auto& props = session->second.properties;
    if (auto found = props.find(name); found != props.end()) oldValue = found->second;
    if (newValue.empty())
      props.erase(name);
    else
      props[name] = newValue;
    // A missing property has an empty old value, so removing one that is not there, or setting the
    // same value again, notifies nobody.
    if (oldValue != newValue) notify = session->second.events.propertyChanged;
  }
  if (notify) notify(name, oldValue, newValue);
  return ERROR_SUCCESS;
}

// An unknown session gives FALSE, just like a mode that is off.
BOOL WINAPI MsiGetMode(MSIHANDLE install, MSIRUNMODE mode) {
  auto& all = sessions();
  std::lock_guard lock(all.mutex);
  auto session = all.open.find(install);
  if (session == all.open.end()) return FALSE;
  return session->second.modes.count(mode) ? TRUE : FALSE;
}

}  // extern "C"
