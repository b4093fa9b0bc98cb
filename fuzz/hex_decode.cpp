// HexDecode on any text: stays inside the buffer it is given and tells the room it needs.
#include <vector>

#include "FuzzInput.h"
#include "system/HexText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string text = kr::fuzz::wideText(data, size);
  const DWORD needed = static_cast<DWORD>((text.size() + 1) / 2);
  // Exactly the room the bytes need, and one byte less.
  for (const DWORD room : {needed, needed - (needed > 0)}) {
    std::vector<BYTE> buffer(room);
    DWORD size = room;
    const bool decoded = HexDecode(text, buffer.data(), size);
    if (size != needed) __builtin_trap();
    if (decoded && (text.size() % 2 != 0 || room < needed)) __builtin_trap();
  }
  return 0;
}
