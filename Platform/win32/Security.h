// Security identifiers and the account lookup of advapi32.
#pragma once

#include "win32/Errors.h"
#include "win32/Types.h"

struct SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
};

// A SID is variable in length: SubAuthorityCount sub-authorities follow the authority.
struct SID {
  BYTE Revision;
  BYTE SubAuthorityCount;
  SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
  DWORD SubAuthority[1];
};
using PSID = void*;

enum SID_NAME_USE {
  SidTypeUser = 1,
  SidTypeGroup,
  SidTypeDomain,
  SidTypeAlias,
  SidTypeWellKnownGroup,
  SidTypeDeletedAccount,
  SidTypeInvalid,
  SidTypeUnknown,
  SidTypeComputer,
  SidTypeLabel,
};
using PSID_NAME_USE = SID_NAME_USE*;

constexpr DWORD ERROR_NONE_MAPPED = 1332;

extern "C" {
KRAPI BOOL WINAPI LookupAccountNameW(LPCWSTR systemName, LPCWSTR accountName, PSID sid, LPDWORD sidSize,
                                     LPWSTR referencedDomainName, LPDWORD referencedDomainNameSize, PSID_NAME_USE use);
}
