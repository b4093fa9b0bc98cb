#include <cstring>
#include <vector>

#include "crt/Utf.h"
#include "machine/AccountStore.h"
#include "machine/Machine.h"
#include "win32/Security.h"
#include "win32/SidText.h"

namespace accounts = kr::machine::accounts;

extern "C" BOOL WINAPI LookupAccountNameW(LPCWSTR systemName, LPCWSTR accountName, PSID sid, LPDWORD sidSize,
                                          LPWSTR referencedDomainName, LPDWORD referencedDomainNameSize,
                                          PSID_NAME_USE use) {
  if (!accountName || !sidSize || !referencedDomainNameSize || !use) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    auto& db = kr::machine::Machine::current().db();
    if (systemName && !accounts::namesThisComputer(db, kr::toUtf8(systemName))) {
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
