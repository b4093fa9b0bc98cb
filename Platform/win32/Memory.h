// Local memory of kernel32, in which system calls hand out buffers that the caller frees.
#pragma once

#include "win32/Errors.h"
#include "win32/Types.h"

using HLOCAL = void*;

constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;

extern "C" {
// A fixed block of size bytes (zero-filled with LMEM_ZEROINIT); null with
// ERROR_NOT_ENOUGH_MEMORY when it cannot be had.
KRAPI HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T size);
// Frees a block of LocalAlloc; null on success (also for a null block).
KRAPI HLOCAL WINAPI LocalFree(HLOCAL memory);
}
