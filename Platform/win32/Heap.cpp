/*
 * Serves a single process heap from malloc, with a header in front of each block that holds its
 * size and a mark. Callers see only the address after the header; headerOf steps back to it and
 * checks the mark before HeapReAlloc or HeapFree goes on with the block.
 */
#include "win32/Heap.h"

#include <cstdlib>
#include <cstring>

#include "machine/Faults.h"
#include "win32/Errors.h"

namespace {

HANDLE const kProcessHeap = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x00150000));

// Each block carries its size in front, so that a reallocation can copy it.
struct alignas(std::max_align_t) BlockHeader {
  SIZE_T size;
  std::uint32_t magic;
};
constexpr std::uint32_t kBlockMagic = 0x4B524850;

BlockHeader* headerOf(LPVOID memory) {
  auto* header = reinterpret_cast<BlockHeader*>(static_cast<std::byte*>(memory) - sizeof(BlockHeader));
  return header->magic == kBlockMagic ? header : nullptr;
}

LPVOID allocate(SIZE_T bytes, bool zero) {
  void* raw = std::malloc(sizeof(BlockHeader) + (bytes ? bytes : 1));
  if (!raw) return nullptr;
  auto* header = static_cast<BlockHeader*>(raw);
  header->size = bytes;
  header->magic = kBlockMagic;
  // The header's alignment makes its size a multiple of the strictest one, so the caller's memory
  // is aligned as malloc's is.
  LPVOID memory = header + 1;
  if (zero) std::memset(memory, 0, bytes);
  return memory;
}

void release(BlockHeader* header) {
  header->magic = 0;
  std::free(header);
}

// An armed fault point fails the allocation, as an exhausted heap would.
bool allocationRefused(const char* faultPoint) { return kr::machine::takeFault(faultPoint).has_value(); }

}  // namespace

extern "C" {

HANDLE WINAPI GetProcessHeap() { return kProcessHeap; }

LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  if (heap != kProcessHeap || allocationRefused("HeapAlloc")) return nullptr;
  return allocate(bytes, flags & HEAP_ZERO_MEMORY);
}

LPVOID WINAPI HeapReAlloc(HANDLE heap, DWORD flags, LPVOID memory, SIZE_T bytes) {
  if (heap != kProcessHeap || !memory || allocationRefused("HeapReAlloc")) return nullptr;
  BlockHeader* old = headerOf(memory);
  if (!old) return nullptr;
  // The old block stays valid until the copy is done, so a failed call leaves it with the caller.
  // Zeroing first and copying after leaves just the added tail zero: growing 10 bytes to 16 zeroes
  // the last 6.
  LPVOID moved = allocate(bytes, flags & HEAP_ZERO_MEMORY);
  if (!moved) return nullptr;
  std::memcpy(moved, memory, old->size < bytes ? old->size : bytes);
  release(old);
  return moved;
}

BOOL WINAPI HeapFree(HANDLE heap, DWORD, LPVOID memory) {
  // Null succeeds whatever the heap, before a header is looked for.
  if (!memory) return TRUE;
  BlockHeader* header = heap == kProcessHeap ? headerOf(memory) : nullptr;
  if (!header) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  release(header);
  return TRUE;
}

}  // extern "C"
