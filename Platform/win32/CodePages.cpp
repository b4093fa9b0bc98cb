/*
 * Decodes Windows-1252 bytes to UTF-16 and hands them out by the Win32 convention of a sizing call
 * followed by a converting call. The whole text is decoded before its length is compared with the
 * buffer, so both calls arrive at the same length.
 */
#include "win32/CodePages.h"

#include <string>
#include <string_view>

namespace {

// Windows-1252 at 0x80 to 0x9F; the five unassigned bytes map to the C1 controls.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::u16string fromWindows1252(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    // char may be signed; without the cast byte 0x80 would be negative and miss the table, where
    // it gives 0x20AC.
    const auto b = static_cast<unsigned char>(c);
    text += (b >= 0x80 && b < 0xA0) ? kWindows1252High[b - 0x80] : static_cast<char16_t>(b);
  }
  return text;
}

int fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

extern "C" int WINAPI MultiByteToWideChar(UINT codePage, DWORD, LPCSTR multiByte, int count, LPWSTR wide,
                                          int wideCount) {
  if (!multiByte || count == 0 || count < -1 || wideCount < 0 || (wideCount > 0 && !wide))
    return fail(ERROR_INVALID_PARAMETER);
  // A count of -1 takes in the terminating zero, so "ab" gives 3 units; with an explicit count no
  // zero is added.
  const std::string_view bytes(
      multiByte, count == -1 ? std::char_traits<char>::length(multiByte) + 1 : static_cast<std::size_t>(count));
  if (codePage != CP_ACP && codePage != CP_THREAD_ACP) return fail(ERROR_INVALID_PARAMETER);
  const std::u16string text = fromWindows1252(bytes);
  if (wideCount == 0) return static_cast<int>(text.size());
  if (text.size() > static_cast<std::size_t>(wideCount)) return fail(ERROR_INSUFFICIENT_BUFFER);
  text.copy(wide, text.size());
  return static_cast<int>(text.size());
}
