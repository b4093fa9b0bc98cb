// The process heap of kernel32.
#pragma once

#include "win32/Types.h"

constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;

extern "C" {
KRAPI HANDLE WINAPI GetProcessHeap();
KRAPI LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
// Moves the block whenever it is given a new size, as Windows may, so that a caller who
// keeps the old address is caught.
KRAPI LPVOID WINAPI HeapReAlloc(HANDLE heap, DWORD flags, LPVOID memory, SIZE_T bytes);
KRAPI BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, LPVOID memory);
}
