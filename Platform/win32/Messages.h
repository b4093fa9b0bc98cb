// The system's message texts for Win32 error codes (kernel32), and the user's language.
#pragma once

#include <cstdarg>

#include "win32/Errors.h"
#include "win32/Types.h"

using LANGID = WORD;

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

constexpr DWORD ERROR_RESOURCE_LANG_NOT_FOUND = 15100;

extern "C" {
// The language of the user's locale: the machine fact "locale.language" (a decimal
// LANGID, 1033 for English (United States) when unset).
KRAPI LANGID WINAPI GetUserDefaultLangID();
// Only FORMAT_MESSAGE_FROM_SYSTEM is served. The system's messages are in English; a
// message asked for in another language is not found (ERROR_RESOURCE_LANG_NOT_FOUND).
// With FORMAT_MESSAGE_ALLOCATE_BUFFER, buffer is taken as the address of a pointer that
// receives a block to free with LocalFree.
KRAPI DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                                  DWORD size, va_list* arguments);
}
