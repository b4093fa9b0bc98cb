// Basic Windows types, as a 32-bit Windows program sees them, with UTF-16 text as char16_t.
#pragma once

#include <cstddef>
#include <cstdint>

// Keeps a symbol exported even when the library is built with hidden visibility by default.
#define KRAPI __attribute__((visibility("default")))
#define WINAPI

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using BOOL = std::int32_t;
using BOOLEAN = std::uint8_t;
using HRESULT = std::int32_t;
using LSTATUS = LONG;
using REGSAM = DWORD;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using ULONG_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;
using SIZE_T = std::size_t;
using WCHAR = char16_t;
using CHAR = char;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPVOID = void*;
using LPCVOID = const void*;
using PBOOL = BOOL*;
using HANDLE = void*;
using HMODULE = struct HINSTANCE__*;
using HINSTANCE = HMODULE;
using HWND = struct HWND__*;
using HRSRC = struct HRSRC__*;
using HGLOBAL = void*;
using HKEY = struct HKEY__*;
using PHKEY = HKEY*;
using MSIHANDLE = std::uint32_t;
using __time64_t = std::int64_t;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
constexpr DWORD INFINITE = 0xFFFFFFFF;

// Carries a number in a pointer's place. The result must be tested with IS_INTRESOURCE before
// anyone reads text through it.
inline LPCWSTR MAKEINTRESOURCEW(ULONG_PTR id) { return reinterpret_cast<LPCWSTR>(id); }
// True for values below 0x10000, which includes null.
inline bool IS_INTRESOURCE(const void* p) { return (reinterpret_cast<ULONG_PTR>(p) >> 16) == 0; }

// For 0x00050001 the low word is 1 and the high word is 5.
constexpr WORD LOWORD(DWORD v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(DWORD v) { return static_cast<WORD>(v >> 16); }

// Only the sign decides, so positive codes other than S_OK count as success too.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr HRESULT S_OK = 0;
// The cast makes the value negative (-2147467259), which is what FAILED looks for.
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Months count from 1 and weekdays from Sunday as 0. In the yearly rules of a time zone wYear is 0
// and wDay holds the weekday's occurrence in the month, so such a value is no date.
struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

// Two halves of one 64-bit count; join them as high << 32 | low.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
