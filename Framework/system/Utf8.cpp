/*
 * Converts UTF-16 text to UTF-8 with Poco, ending at a zero character.
 */
#include "system/Utf8.h"

#include <Poco/UnicodeConverter.h>

std::string ToUtf8(const std::u16string& text) {
  std::string utf8;
  Poco::UnicodeConverter::convert(reinterpret_cast<const Poco::UTF16Char*>(text.c_str()), utf8);
  return utf8.substr(0, utf8.find('\0'));
}
