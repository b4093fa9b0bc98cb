// The Local Security Authority's policy calls for account rights (advapi32).
#pragma once

#include "win32/Errors.h"
#include "win32/Security.h"
#include "win32/Types.h"

using NTSTATUS = LONG;
using USHORT = std::uint16_t;
using ACCESS_MASK = DWORD;
using LSA_HANDLE = void*;
using PLSA_HANDLE = LSA_HANDLE*;

struct LSA_UNICODE_STRING {
  // Both in bytes; the text need not be terminated.
  USHORT Length;
  USHORT MaximumLength;
  // Null is read as empty text by textOf in Lsa.cpp.
  WCHAR* Buffer;
};
using PLSA_UNICODE_STRING = LSA_UNICODE_STRING*;

// LsaOpenPolicy requires a pointer to this but reads none of its fields.
struct LSA_OBJECT_ATTRIBUTES {
  ULONG Length;
  HANDLE RootDirectory;
  PLSA_UNICODE_STRING ObjectName;
  ULONG Attributes;
  void* SecurityDescriptor;
  void* SecurityQualityOfService;
};
using PLSA_OBJECT_ATTRIBUTES = LSA_OBJECT_ATTRIBUTES*;

// The access bit that decides: LsaOpenPolicy wants an administrator for it, and
// LsaAddAccountRights refuses a handle opened without it.
constexpr ACCESS_MASK POLICY_CREATE_ACCOUNT = 0x00000010;
constexpr ACCESS_MASK POLICY_LOOKUP_NAMES = 0x00000800;

constexpr NTSTATUS STATUS_SUCCESS = 0;
// The cast is needed because the value exceeds a signed 32-bit LONG: 0xC0000008 becomes
// -1073741816, so these failures are negative while STATUS_SUCCESS is 0.
constexpr NTSTATUS STATUS_INVALID_HANDLE = static_cast<NTSTATUS>(0xC0000008);
constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS STATUS_NO_MEMORY = static_cast<NTSTATUS>(0xC0000017);
constexpr NTSTATUS STATUS_ACCESS_DENIED = static_cast<NTSTATUS>(0xC0000022);
constexpr NTSTATUS STATUS_NO_SUCH_PRIVILEGE = static_cast<NTSTATUS>(0xC0000060);
constexpr NTSTATUS STATUS_INSUFFICIENT_RESOURCES = static_cast<NTSTATUS>(0xC000009A);
constexpr NTSTATUS RPC_NT_SERVER_UNAVAILABLE = static_cast<NTSTATUS>(0xC0020017);

constexpr DWORD ERROR_NO_SUCH_PRIVILEGE = 1313;
constexpr DWORD ERROR_NO_SYSTEM_RESOURCES = 1450;
// What LsaNtStatusToWinError answers for a status it has no mapping for.
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;

extern "C" {
// Opening the policy for any change (POLICY_CREATE_ACCOUNT) needs an administrator.
KRAPI NTSTATUS WINAPI LsaOpenPolicy(PLSA_UNICODE_STRING systemName, PLSA_OBJECT_ATTRIBUTES objectAttributes,
                                    ACCESS_MASK desiredAccess, PLSA_HANDLE policyHandle);
// At least one right must be given; a single unknown one yields STATUS_NO_SUCH_PRIVILEGE and
// nothing is granted.
KRAPI NTSTATUS WINAPI LsaAddAccountRights(LSA_HANDLE policyHandle, PSID accountSid, PLSA_UNICODE_STRING userRights,
                                          ULONG countOfRights);
KRAPI NTSTATUS WINAPI LsaClose(LSA_HANDLE objectHandle);
KRAPI ULONG WINAPI LsaNtStatusToWinError(NTSTATUS status);
}
