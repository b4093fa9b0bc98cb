#include "system/ServiceLogonRight.h"

#include "system/ErrorPrinting.h"
#include "win32/Heap.h"
#include "win32/Lsa.h"

namespace {

constexpr DWORD kInitialSidBytes = 128;
constexpr DWORD kInitialDomainCharacters = 16;
// A lookup that still finds the buffers too small after growing them to the sizes it
// reported (a name changing under it) is given up.
constexpr int kMaxLookups = 4;

// "SeServiceLogonRight", 19 characters: Length 38 and MaximumLength 40 bytes.
WCHAR kServiceLogonRight[] = u"SeServiceLogonRight";

void FreeFromProcessHeap(void* block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

}  // namespace

bool GetAccountSid(const WCHAR* account, SID*& sid) {
  const HANDLE heap = GetProcessHeap();
  DWORD sidBytes = kInitialSidBytes;
  DWORD domainCharacters = kInitialDomainCharacters;
  sid = static_cast<SID*>(HeapAlloc(heap, 0, sidBytes));
  auto* domain = sid ? static_cast<WCHAR*>(HeapAlloc(heap, 0, domainCharacters * sizeof(WCHAR))) : nullptr;
  bool found = false;
  for (int lookup = 0; sid && domain && lookup < kMaxLookups; ++lookup) {
    SID_NAME_USE use;
    if (LookupAccountNameW(nullptr, account, sid, &sidBytes, domain, &domainCharacters, &use)) {
      found = true;
      break;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    // The call reported the sizes it needs: bytes for the SID, characters for the domain.
    auto* grownSid = static_cast<SID*>(HeapReAlloc(heap, 0, sid, sidBytes));
    if (!grownSid) break;
    sid = grownSid;
    auto* grownDomain = static_cast<WCHAR*>(HeapReAlloc(heap, 0, domain, domainCharacters * sizeof(WCHAR)));
    if (!grownDomain) break;
    domain = grownDomain;
  }
  FreeFromProcessHeap(domain);
  if (!found) {
    FreeFromProcessHeap(sid);
    sid = nullptr;
  }
  return found;
}

bool GrantServiceLogonRight(const WCHAR* account) {
  LSA_OBJECT_ATTRIBUTES attributes{};
  LSA_HANDLE policy = nullptr;
  const NTSTATUS opened = LsaOpenPolicy(nullptr, &attributes, POLICY_CREATE_ACCOUNT | POLICY_LOOKUP_NAMES, &policy);
  if (opened != STATUS_SUCCESS) {
    PrintLsaStatusError("OpenPolicy", opened);
    return false;
  }
  bool granted = false;
  SID* sid = nullptr;
  if (!GetAccountSid(account, sid)) {
    PrintWin32Error("GetAccountSid", GetLastError());
  } else {
    LSA_UNICODE_STRING right{sizeof kServiceLogonRight - sizeof(WCHAR), sizeof kServiceLogonRight, kServiceLogonRight};
    const NTSTATUS added = LsaAddAccountRights(policy, sid, &right, 1);
    granted = added == STATUS_SUCCESS;
    if (!granted) PrintLsaStatusError("AddUserRightToAccount", added);
  }
  LsaClose(policy);
  FreeFromProcessHeap(sid);
  return granted;
}
