// The registry calls of advapi32, on the emulated machine's registry.
#pragma once

#include "win32/AccessRights.h"
#include "win32/Errors.h"
#include "win32/Types.h"

// Gives callers the root keys, access masks, value types and status codes that go with the
// registry functions declared at the end. Those functions hand back their status as the return
// value. A key obtained from RegCreateKeyExW or RegOpenKeyExW stays open until it is given to
// RegCloseKey.
inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003u));

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
// The standard read right 0x20000 together with query value 0x1, enumerate sub keys 0x8 and notify
// 0x10, which makes 0x20019.
constexpr REGSAM KEY_READ = 0x20019;
// The same standard bit 0x20000 with set value 0x2 and create sub key 0x4.
constexpr REGSAM KEY_WRITE = 0x20006;
// The low part 0x3F covers the six rights from 0x1 to 0x20. The two WOW64 bits lie outside it,
// since they choose a registry view and grant nothing.
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
// RegCreateKeyExW tells through its disposition argument which of these two happened.
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr DWORD ERROR_NOACCESS = 998;
constexpr DWORD ERROR_REGISTRY_IO_FAILED = 1016;

extern "C" {
KRAPI LSTATUS WINAPI RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                                     REGSAM desired, LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
KRAPI LSTATUS WINAPI RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
KRAPI LSTATUS WINAPI RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                      LPDWORD dataSize);
KRAPI LSTATUS WINAPI RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                                    DWORD dataSize);
KRAPI LSTATUS WINAPI RegCloseKey(HKEY key);
}

namespace kr::win32 {
// How many registry keys the process holds open, so that tests can see a key left open.
KRAPI std::size_t openRegistryKeyCount();
}  // namespace kr::win32
