/*
 * Serves the Win32 registry calls from the keys and values in the machine's database. Opening or
 * creating walks the path one key at a time and hands out a heap-allocated handle that records the
 * key's id, the rights asked for, the view and the paths; later calls check that handle against a
 * set of live ones and work from a copy of its id and rights. The database and the handle set have
 * separate mutexes. Where both are held, the database's is taken first, and that order must stay
 * to avoid a deadlock.
 */
#include "win32/Registry.h"

#include <cctype>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "crt/Utf.h"
#include "machine/Journal.h"
#include "machine/Machine.h"
#include "machine/RegistryStore.h"
#include "win32/RegistryFormat.h"

namespace {

using namespace kr::machine;
using registry::KeyId;
using registry::Root;

// One of these bits is enough to make a request count as a write, so KEY_ALL_ACCESS does too.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | 0x40000 | 0x80000;

}  // namespace

// An open key: where it is and what it may do, as the process asked for it.
struct HKEY__ {
  KeyId id;
  Root root;
  REGSAM access;
  bool view64;
  // The path before the 32-bit or 64-bit view is applied. Subkeys opened from this handle extend
  // it, and the view is then applied afresh to the whole path.
  std::vector<std::string> logicalPath;
  std::string physicalPath;
};

namespace {

std::mutex& handleMutex() {
  static std::mutex m;
  return m;
}

// Membership here is what makes a handle valid. A handle is dereferenced only after it is found in
// the set and while handleMutex is held, so a closed or made-up one is just compared.
std::unordered_set<HKEY>& liveHandles() {
  static std::unordered_set<HKEY> handles;
  return handles;
}

std::optional<Root> predefinedRoot(HKEY key) {
  const auto value = reinterpret_cast<ULONG_PTR>(key);
  if (value < 0x80000000u || value > 0x80000003u) return std::nullopt;
  // The order must follow the handle numbers: 0x80000002 picks index 2, LocalMachine.
  static constexpr Root roots[] = {Root::ClassesRoot, Root::CurrentUser, Root::LocalMachine, Root::Users};
  return roots[value - 0x80000000u];
}

struct Base {
  Root root;
  bool view64;
  std::vector<std::string> path;
};

// Returns a copy, so the result stays usable if another thread closes the handle. A predefined
// root starts in the 64-bit view unless the process runs under WOW64.
std::optional<Base> resolveBase(HKEY key, Machine& machine) {
  if (auto root = predefinedRoot(key)) return Base{*root, !machine.flag("process.wow64"), {}};
  std::lock_guard lock(handleMutex());
  if (!liveHandles().count(key)) return std::nullopt;
  return Base{key->root, key->view64, key->logicalPath};
}

// Splits a subkey text; false for a leading separator or an empty part in the middle.
bool appendSubKey(const WCHAR* subKey, std::vector<std::string>& path) {
  // A null or empty subkey leaves the path as it is, so the call opens the base key itself again.
  if (!subKey || !*subKey) return true;
  const std::string text = kr::toUtf8(std::u16string_view(subKey, kr::wideLength(subKey)));
  if (text[0] == '\\') return false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\\', start);
    if (end == std::string::npos) end = text.size();
    // One trailing separator passes, because the loop ends once start reaches the end of the text;
    // two separators in a row give an empty part and fail.
    if (end == start) return false;
    path.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

// A key opened with an explicit view flag keeps it; otherwise the base key's view holds.
bool viewFor(REGSAM desired, bool baseView64) {
  // Tested first, so the 64-bit view wins when both flags are given.
  if (desired & KEY_WOW64_64KEY) return true;
  if (desired & KEY_WOW64_32KEY) return false;
  return baseView64;
}

std::string joinPath(Root root, const std::vector<std::string>& parts) {
  std::string text = registry::rootName(root);
  for (const auto& part : parts) text += "\\" + part;
  return text;
}

// A Denied key refuses reads as well as writes, while a ReadOnly key refuses only requests with a
// write bit.
bool accessAllowed(SqliteDb& db, Machine& machine, Root root, KeyId key, REGSAM desired) {
  const auto rule = registry::accessRule(db, key);
  if (rule == registry::AccessRule::Denied) return false;
  const bool writes = (desired & kWriteRights) != 0;
  if (writes && rule == registry::AccessRule::ReadOnly) return false;
  // A process that is not elevated can read HKLM but not change it.
  if (writes && root == Root::LocalMachine && !machine.flag("process.elevated")) return false;
  return true;
}

// What the journal shows of a value: a password, even a protected one, only masked.
std::string shownData(const registry::Value& value) {
  std::string upper = value.name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Matches anywhere in the name and in any case, so "DefaultPassword" is masked, and so is
  // "Bypass". The mask has a fixed length and does not show how long the data is.
  if (upper.find("PASS") != std::string::npos) return "**********";
  return kr::win32::formatRegistryValue(value.type, value.data);
}

LSTATUS openOrCreate(HKEY key, const WCHAR* subKey, REGSAM desired, bool create, PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  try {
    auto& machine = Machine::current();
    auto& db = machine.db();
    auto base = resolveBase(key, machine);
    if (!base) return ERROR_INVALID_HANDLE;
    if (!appendSubKey(subKey, base->path)) return ERROR_BAD_PATHNAME;
    const bool view64 = viewFor(desired, base->view64);
    const auto physical = registry::viewPath(base->root, base->path, view64);

    std::unique_lock lock(db.mutex());
    // The numbers of the Root values serve as the ids of the root keys, so the walk starts from
    // there.
    KeyId id = static_cast<KeyId>(base->root);
    bool created = false;
    for (const auto& part : physical) {
      if (auto next = registry::findKey(db, id, part)) {
        id = *next;
        continue;
      }
      if (!create) return ERROR_FILE_NOT_FOUND;
      // The right to create is checked on the parent, for each missing level: with A present,
      // A\B\C checks A before making B, then B before making C.
      if (!accessAllowed(db, machine, base->root, id, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      if (machine.readOnly()) return ERROR_ACCESS_DENIED;
      id = registry::createKey(db, id, part);
      created = true;
    }
    // The requested rights are checked on the last key only; keys passed on the way are not
    // checked for them. A read-only machine still lets an existing key be opened for writing, and
    // RegSetValueExW refuses the write itself.
    if (!accessAllowed(db, machine, base->root, id, desired)) return ERROR_ACCESS_DENIED;
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    auto* handle = new HKEY__{id, base->root, desired, view64, base->path, joinPath(base->root, physical)};
    std::lock_guard handles(handleMutex());
    liveHandles().insert(handle);
    *result = handle;
    return ERROR_SUCCESS;
  } catch (const std::exception&) {
    return ERROR_REGISTRY_IO_FAILED;
  }
}

struct OpenKey {
  KeyId id;
  REGSAM access;
  HKEY handle;
};

// Copies the id and rights, so the handle lock is free again before the database is used. A
// predefined root has no stored rights: it gets KEY_ALL_ACCESS if writing is allowed there,
// otherwise KEY_READ.
std::optional<OpenKey> lookUp(HKEY key, Machine& machine) {
  if (auto root = predefinedRoot(key)) {
    const auto id = static_cast<KeyId>(*root);
    const bool writable = accessAllowed(machine.db(), machine, *root, id, KEY_ALL_ACCESS);
    return OpenKey{id, writable ? KEY_ALL_ACCESS : KEY_READ, key};
  }
  std::lock_guard lock(handleMutex());
  if (!liveHandles().count(key)) return std::nullopt;
  return OpenKey{key->id, key->access, key};
}

std::string pathOf(const OpenKey& open) {
  if (auto root = predefinedRoot(open.handle)) return registry::rootName(*root);
  std::lock_guard lock(handleMutex());
  // Looks the handle up again, since another thread may have closed it after lookUp; the path is
  // then empty.
  return liveHandles().count(open.handle) ? open.handle->physicalPath : std::string();
}

// Value names are nearly always ASCII: those are taken over without a conversion.
std::string valueNameOf(const WCHAR* name) {
  std::string ascii;
  if (!name) return ascii;
  for (const WCHAR* p = name; *p; ++p) {
    // The first character outside ASCII drops what was gathered and converts the whole name. A
    // null name gives the empty one, which stands for the default value.
    if (*p >= 0x80) return kr::toUtf8(std::u16string_view(name, kr::wideLength(name)));
    ascii.push_back(static_cast<char>(*p));
  }
  return ascii;
}

}  // namespace

std::size_t kr::win32::openRegistryKeyCount() {
  std::lock_guard lock(handleMutex());
  return liveHandles().size();
}

extern "C" {

LSTATUS WINAPI RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM desired, LPSECURITY_ATTRIBUTES,
                               PHKEY result, LPDWORD disposition) {
  return openOrCreate(key, subKey, desired, true, result, disposition);
}

LSTATUS WINAPI RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM desired, PHKEY result) {
  return openOrCreate(key, subKey, desired, false, result, nullptr);
}

LSTATUS WINAPI RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD dataSize) {
  if (reserved || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
  try {
    auto& machine = Machine::current();
    const auto open = lookUp(key, machine);
    if (!open) return ERROR_INVALID_HANDLE;
    if (!(open->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    auto& db = machine.db();
    std::lock_guard lock(db.mutex());
    auto row = db.prepare("SELECT type, data FROM reg_values WHERE key = ?1 AND name = ?2")
                   .bind(1, open->id)
                   .bind(2, registry::valueSpelling(db, open->id, valueNameOf(valueName)));
    if (!row.step()) return ERROR_FILE_NOT_FOUND;
    if (type) *type = static_cast<DWORD>(row.integer(0));
    const auto size = static_cast<DWORD>(row.blobSize(1));
    if (!dataSize) return ERROR_SUCCESS;
    // The caller's room must be read before the needed size overwrites it. For a 10-byte value and
    // room 4, the size becomes 10, nothing is copied and ERROR_MORE_DATA is returned; with null
    // data the same size comes back with success.
    const DWORD room = *dataSize;
    *dataSize = size;
    if (!data) return ERROR_SUCCESS;
    if (room < size) return ERROR_MORE_DATA;
    if (size) std::memcpy(data, row.blobData(1), size);
    return ERROR_SUCCESS;
  } catch (const std::exception&) {
    return ERROR_REGISTRY_IO_FAILED;
  }
}

LSTATUS WINAPI RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  // Null data is accepted with size zero and stores an empty value.
  if (!data && dataSize) return ERROR_NOACCESS;
  try {
    auto& machine = Machine::current();
    const auto open = lookUp(key, machine);
    if (!open) return ERROR_INVALID_HANDLE;
    if (!(open->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    registry::Value value{valueNameOf(valueName), type, std::vector<std::uint8_t>(data, data + dataSize)};
    if (machine.readOnly()) return ERROR_ACCESS_DENIED;
    registry::setValue(machine.db(), open->id, value);
    // Written after the value is stored, so a store that throws leaves no journal entry.
    journal("registry", pathOf(*open) + "\\" + (value.name.empty() ? "(Default)" : value.name) + " = " +
                            kr::win32::registryTypeName(value.type) + " " + shownData(value));
    return ERROR_SUCCESS;
  } catch (const std::exception&) {
    return ERROR_REGISTRY_IO_FAILED;
  }
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
  if (predefinedRoot(key)) return ERROR_SUCCESS;
  std::lock_guard lock(handleMutex());
  // Erasing decides who may delete: a second close finds nothing and gets ERROR_INVALID_HANDLE, so
  // the memory is freed once.
  if (!liveHandles().erase(key)) return ERROR_INVALID_HANDLE;
  delete key;
  return ERROR_SUCCESS;
}

}  // extern "C"
