/*
 * Prints which operation failed and the system's text for its code; an LSA status is first mapped
 * to a Win32 code, so both kinds share one path.
 */
#include "system/ErrorPrinting.h"

#include <cstdio>

#include "win32/Console.h"
#include "win32/Memory.h"
#include "win32/Messages.h"

void PrintWin32Error(const char* operation, DWORD code) {
  std::fprintf(stderr, "%s error!\n", operation);
  LPSTR message = nullptr;
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code,
                                      GetUserDefaultLangID(), reinterpret_cast<LPSTR>(&message), 0, nullptr);
  if (length == 0) return;
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, length, &written, nullptr);
  // FORMAT_MESSAGE_ALLOCATE_BUFFER made the system allocate the text, so LocalFree must release
  // it.
  LocalFree(message);
}

void PrintLsaStatusError(const char* operation, NTSTATUS status) {
  PrintWin32Error(operation, LsaNtStatusToWinError(status));
}
