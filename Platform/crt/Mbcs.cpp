/*
 * Lower-cases bytes by a fixed mapping, whatever the C locale is.
 */
#include "crt/Mbcs.h"

namespace {

unsigned char LowerCp1252(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<unsigned char>(c + 0x20);
  switch (c) {
    case 0x8A:
    case 0x8C:
    case 0x8E:
      // 0x8A becomes 0x9A: these pairs lie 0x10 apart, not 0x20.
      return static_cast<unsigned char>(c + 0x10);
    case 0x9F:
      return 0xFF;
    default:
      return c;
  }
}

}  // namespace

extern "C" unsigned char* _mbslwr(unsigned char* text) {
  if (!text) return text;
  for (unsigned char* c = text; *c; ++c) *c = LowerCp1252(*c);
  return text;
}
