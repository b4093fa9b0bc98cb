#include <cstring>
#include <vector>

#include "crt/Utf.h"
#include "crt/WideString.h"
#include "machine/AccountStore.h"
#include "machine/Machine.h"
#include "win32/Security.h"
#include "win32/SidText.h"
#include "win32/SystemInfo.h"

namespace {

using namespace kr::machine;

// Only this computer answers: no system name, an empty one or its own NetBIOS name.
bool isThisComputer(LPCWSTR systemName, SqliteDb& db) {
  if (!systemName || !*systemName) return true;
  std::u16string name(systemName);
  if (name.rfind(u"\\\\", 0) == 0) name.erase(0, 2);
  return kr::equalsIgnoreCaseAZ(name, kr::fromUtf8(accounts::domainName(db, accounts::Scope::Local)));
}

}  // namespace

extern "C" BOOL WINAPI LookupAccountNameW(LPCWSTR systemName, LPCWSTR accountName, PSID sid, LPDWORD sidSize,
                                          LPWSTR referencedDomainName, LPDWORD referencedDomainNameSize,
                                          PSID_NAME_USE use) {
  if (!accountName || !sidSize || !referencedDomainNameSize || !use) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    auto& db = Machine::current().db();
    if (!isThisComputer(systemName, db)) {
      SetLastError(RPC_S_SERVER_UNAVAILABLE);
      return FALSE;
    }
    const auto account = accounts::resolve(db, kr::toUtf8(accountName));
    if (!account) {
      SetLastError(ERROR_NONE_MAPPED);
      return FALSE;
    }
    // A stored SID that is no SID (a hand-edited machine) fails the lookup like any
    // other fault of the account database.
    const std::vector<BYTE> sidBytes = kr::win32::sidFromText(account->sid).value();
    const std::u16string domain = kr::fromUtf8(accounts::domainName(db, account->scope));
    const auto sidNeeded = static_cast<DWORD>(sidBytes.size());
    const auto domainNeeded = static_cast<DWORD>(domain.size() + 1);
    // Too small a buffer reports both sizes needed: bytes for the SID, characters with
    // the terminating zero for the domain.
    if (!sid || *sidSize < sidNeeded || !referencedDomainName || *referencedDomainNameSize < domainNeeded) {
      *sidSize = sidNeeded;
      *referencedDomainNameSize = domainNeeded;
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    std::memcpy(sid, sidBytes.data(), sidNeeded);
    std::memcpy(referencedDomainName, domain.c_str(), domainNeeded * sizeof(WCHAR));
    *sidSize = sidNeeded;
    *referencedDomainNameSize = domainNeeded - 1;
    *use = static_cast<SID_NAME_USE>(account->kind);
    return TRUE;
  } catch (const std::exception&) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
}
