/*
 * Grants account rights through policy handles. LsaOpenPolicy checks the computer name and the
 * caller, then records the access granted under a new handle value. LsaAddAccountRights looks that
 * access up, resolves the SID and the right names, and writes to the account store and the
 * journal; LsaClose forgets the handle. The map of handles is shared by all threads and guarded by
 * its mutex.
 */
#include "win32/Lsa.h"

#include <mutex>
#include <unordered_map>

#include "crt/Utf.h"
#include "machine/AccountStore.h"
#include "machine/Faults.h"
#include "machine/Journal.h"
#include "machine/Machine.h"
#include "win32/Logon.h"
#include "win32/SidText.h"

namespace {

using namespace kr::machine;

// Open policy handles with the access each was granted.
struct PolicyHandles {
  std::mutex mutex;
  std::unordered_map<ULONG_PTR, ACCESS_MASK> open;
  // Values go up by 4 and are not handed out again, so a closed handle stays invalid.
  ULONG_PTR next = 0x1000;
};

PolicyHandles& policies() {
  static PolicyHandles handles;
  return handles;
}

// Hands the mask back by value, so the lock is not held while the account store is at work.
std::optional<ACCESS_MASK> policyAccess(LSA_HANDLE handle) {
  auto& handles = policies();
  std::lock_guard lock(handles.mutex);
  const auto found = handles.open.find(reinterpret_cast<ULONG_PTR>(handle));
  if (found == handles.open.end()) return std::nullopt;
  return found->second;
}

std::u16string textOf(const LSA_UNICODE_STRING& text) {
  // Length counts bytes: 38 bytes are the 19 characters of "SeServiceLogonRight". No terminator is
  // looked for.
  return text.Buffer ? std::u16string(text.Buffer, text.Length / sizeof(WCHAR)) : std::u16string();
}

std::optional<std::string> sidText(PSID sid) {
  if (!sid) return std::nullopt;
  const auto* header = static_cast<const SID*>(sid);
  // A SID is 8 bytes of header plus 4 for each subauthority, so five of them make 28 bytes.
  return kr::win32::sidToText(sid, 8 + 4u * header->SubAuthorityCount);
}

// The canonical names of the rights asked for, or nothing when one is unknown.
std::optional<std::vector<std::string>> knownRights(PLSA_UNICODE_STRING rights, ULONG count) {
  std::vector<std::string> names;
  for (ULONG i = 0; i < count; ++i) {
    const auto right = accounts::canonicalRight(kr::toUtf8(textOf(rights[i])));
    if (!right) return std::nullopt;
    names.push_back(*right);
  }
  return names;
}

std::string shownPrincipal(SqliteDb& db, const std::string& sid) {
  const auto account = accounts::findBySid(db, sid);
  return account ? accounts::qualifiedName(db, *account) : sid;
}

}  // namespace

extern "C" {

NTSTATUS WINAPI LsaOpenPolicy(PLSA_UNICODE_STRING systemName, PLSA_OBJECT_ATTRIBUTES objectAttributes,
                              ACCESS_MASK desiredAccess, PLSA_HANDLE policyHandle) {
  if (!objectAttributes || !policyHandle) return STATUS_INVALID_PARAMETER;
  try {
    // An armed fault's number goes straight back as the status.
    if (auto status = takeFault("LsaOpenPolicy")) return static_cast<NTSTATUS>(*status);
    if (systemName && !accounts::namesThisComputer(Machine::current().db(), kr::toUtf8(textOf(*systemName))))
      return RPC_NT_SERVER_UNAVAILABLE;
    // Asked only at opening, of the identity the thread has at that moment; LsaAddAccountRights
    // later relies on the recorded mask.
    if ((desiredAccess & POLICY_CREATE_ACCOUNT) && !IsUserAnAdmin()) return STATUS_ACCESS_DENIED;
    auto& handles = policies();
    std::lock_guard lock(handles.mutex);
    const ULONG_PTR value = handles.next;
    handles.next += 4;
    handles.open.emplace(value, desiredAccess);
    *policyHandle = reinterpret_cast<LSA_HANDLE>(value);
    return STATUS_SUCCESS;
  } catch (const std::exception&) {
    return STATUS_INSUFFICIENT_RESOURCES;
  }
}

NTSTATUS WINAPI LsaAddAccountRights(LSA_HANDLE policyHandle, PSID accountSid, PLSA_UNICODE_STRING userRights,
                                    ULONG countOfRights) {
  const auto access = policyAccess(policyHandle);
  if (!access) return STATUS_INVALID_HANDLE;
  if (!(*access & POLICY_CREATE_ACCOUNT)) return STATUS_ACCESS_DENIED;
  const auto sid = sidText(accountSid);
  if (!sid || !userRights || countOfRights == 0) return STATUS_INVALID_PARAMETER;
  try {
    if (auto status = takeFault("LsaAddAccountRights")) return static_cast<NTSTATUS>(*status);
    // All names are resolved before the first grant, so one unknown right means that none is
    // granted.
    const auto rights = knownRights(userRights, countOfRights);
    if (!rights) return STATUS_NO_SUCH_PRIVILEGE;
    auto& db = Machine::current().db();
    // Only a right for which grantRight returns true is journaled.
    for (const auto& right : *rights)
      if (accounts::grantRight(db, *sid, right))
        journal("account rights", right + " granted to " + shownPrincipal(db, *sid));
    return STATUS_SUCCESS;
  } catch (const std::exception&) {
    return STATUS_INSUFFICIENT_RESOURCES;
  }
}

NTSTATUS WINAPI LsaClose(LSA_HANDLE objectHandle) {
  auto& handles = policies();
  std::lock_guard lock(handles.mutex);
  // erase gives 0 for a handle that is not open, so closing twice fails the second time.
  return handles.open.erase(reinterpret_cast<ULONG_PTR>(objectHandle)) ? STATUS_SUCCESS : STATUS_INVALID_HANDLE;
}

ULONG WINAPI LsaNtStatusToWinError(NTSTATUS status) {
  struct Mapping {
    NTSTATUS status;
    ULONG error;
  };
  static constexpr Mapping kMappings[] = {
      {STATUS_SUCCESS, ERROR_SUCCESS},
      {STATUS_INVALID_HANDLE, ERROR_INVALID_HANDLE},
      {STATUS_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
      {STATUS_NO_MEMORY, ERROR_NOT_ENOUGH_MEMORY},
      {STATUS_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {STATUS_NO_SUCH_PRIVILEGE, ERROR_NO_SUCH_PRIVILEGE},
      {STATUS_INSUFFICIENT_RESOURCES, ERROR_NO_SYSTEM_RESOURCES},
      {RPC_NT_SERVER_UNAVAILABLE, RPC_S_SERVER_UNAVAILABLE},
  };
  for (const auto& mapping : kMappings)
    if (mapping.status == status) return mapping.error;
  // A status outside the table ends here, which can include one given by an armed fault.
  return ERROR_MR_MID_NOT_FOUND;
}

}  // extern "C"
