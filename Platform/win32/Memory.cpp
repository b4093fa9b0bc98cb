#include "win32/Memory.h"

#include <cstdlib>

extern "C" {

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T size) {
  // A zero-size block is still a distinct block, as on Windows.
  void* memory = (flags & LMEM_ZEROINIT) ? std::calloc(size ? size : 1, 1) : std::malloc(size ? size : 1);
  if (!memory) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return memory;
}

HLOCAL WINAPI LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}

}  // extern "C"
