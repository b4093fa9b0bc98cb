// The C run time's multibyte text functions under the system's ANSI code page, which on
// the emulated machine is 1252 (Western European), a single-byte code page.
#pragma once

#include "win32/Types.h"

extern "C" {
// Lower-cases the zero-terminated text in place after the code page's mapping: A to Z,
// the accented capitals 0xC0 to 0xDE (not 0xD7, the multiplication sign), and 0x8A, 0x8C,
// 0x8E and 0x9F (S, OE and Z with caron, Y with diaeresis). Returns text.
KRAPI unsigned char* _mbslwr(unsigned char* text);
}
