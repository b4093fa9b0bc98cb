/*
 * Pins down the wide text routines: formatting with the meaning the Windows C run-time gives a
 * format, number parsing, case-insensitive comparison and conversion to and from UTF-8. Most tests
 * run a table of inputs with their expected results. The formatting tests look at both the
 * returned count and the buffer, because the count-limited and the terminating form treat a text
 * that does not fit differently.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "crt/Utf.h"
#include "crt/WideFormat.h"
#include "crt/WideString.h"

namespace {

// In a wide format %s takes wide text and %S or %hs takes narrow text, unlike standard C, where %s
// is narrow in either kind of format. An argument of -1 under %u shows its 32-bit pattern,
// 4294967295.
TEST(WideFormatTest, ConversionsHaveTheWindowsMeaning) {
  const char16_t* noText = nullptr;
  const struct {
    std::u16string expected;
    std::u16string formatted;
  } cases[] = {
      {u"Grüße, 世界", kr::formatWide(u"%s, %ls", u"Grüße", u"世界")},
      {u"narrow é", kr::formatWide(u"%S %hs", "narrow", "é")},
      {u"wide", kr::formatWide(u"%ws", u"wide")},
      {u"(null)", kr::formatWide(u"%s", noText)},
      {u"-5 4294967295 2147483647", kr::formatWide(u"%d %u %ld", -5, -1, INT_MAX)},
      {u"9000000000 -9000000000", kr::formatWide(u"%I64d %lld", 9000000000LL, -9000000000LL)},
      {u"ff 000000FF 0x1f", kr::formatWide(u"%x %08X %#x", 255, 255, 31)},
      {u"[   42] [42   ] [+7]", kr::formatWide(u"[%5d] [%-5d] [%+d]", 42, 42, 7)},
      {u"[  abc] [ab] [abc  ]", kr::formatWide(u"[%5s] [%.2s] [%-5s]", u"abc", u"abc", u"abc")},
      {u"[ab   ]", kr::formatWide(u"[%-*s]", 5, u"ab")},
      {u"x é %", kr::formatWide(u"%c %c %%", u'x', u'é')},
      {u"10.0.17763.1", kr::formatWide(u"%d.%d.%d.%d", 10, 0, 17763, 1)},
      {u"1.50", kr::formatWide(u"%.2f", 1.5)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.formatted, c.expected);
}

TEST(WideFormatTest, PrecisionBoundsWhatATextArgumentReads) {
  // Neither array ends in a zero, so a formatter that looked for one before applying the precision
  // would read past the array. The star takes its precision, 1, from the argument before the text,
  // which leaves "a".
  const char16_t wide[3] = {u'a', u'b', u'c'};
  const char narrow[2] = {'x', 'y'};
  EXPECT_EQ(kr::formatWide(u"%.3s|%.2S|%.*s", wide, narrow, 1, wide), u"abc|xy|a");
  // The precision also cuts the replacement for a null text: "(null)" to three characters is
  // "(nu".
  EXPECT_EQ(kr::formatWide(u"%.3s", static_cast<const char16_t*>(nullptr)), u"(nu");
}

TEST(WideFormatTest, CountLimitedFormReportsATextThatDoesNotFit) {
  // Formatting "hello" needs five characters and a sixth for the zero. With count 6 the zero fits;
  // with count 5 the text fills the space, no zero is written and the result is still 5. With
  // count 3 only "hel" is written and the result is -1. The '#' marks show which places were left
  // untouched.
  struct Case {
    std::size_t count;
    int result;
    std::u16string written;
  } const cases[] = {
      {10, 5, std::u16string(u"hello\0#", 7)},
      {6, 5, std::u16string(u"hello\0#", 7)},
      {5, 5, u"hello##"},
      {3, -1, u"hel####"},
      {0, -1, u"#######"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    std::u16string buffer(7, u'#');
    EXPECT_EQ(_snwprintf(buffer.data(), c.count, u"%s", u"hello"), c.result);
    EXPECT_EQ(buffer, c.written);
  }
  // A null buffer with count 0 only measures: "abc-12" is 6 characters long. A format that ends in
  // a lone percent sign is an error even then.
  EXPECT_EQ(_snwprintf(nullptr, 0, u"%s-%d", u"abc", 12), 6);
  EXPECT_EQ(_snwprintf(nullptr, 0, u"bad %"), -1);
}

TEST(WideFormatTest, NumbersOfAnyWidthAreWrittenWhole) {
  // The lengths go beyond what a small fixed buffer for one number would hold. For -7 at width 600
  // the sign comes first, then 598 zeros and the digit. The value 1e308 has 309 digits before the
  // point, so the expected text is cut there to drop the decimals std::to_string adds.
  struct Case {
    const char* what;
    std::u16string formatted;
    std::u16string expected;
  } const cases[] = {
      {"width 600", kr::formatWide(u"%600d", 7), std::u16string(599, u' ') + u"7"},
      {"zero-padded", kr::formatWide(u"%0600d", -7), u"-" + std::u16string(598, u'0') + u"7"},
      {"left-aligned by star", kr::formatWide(u"%-*d|", 600, 7), u"7" + std::u16string(599, u' ') + u"|"},
      {"long fraction", kr::formatWide(u"%.520f", 0.5), u"0.5" + std::u16string(519, u'0')},
      {"large double", kr::formatWide(u"%.0f", 1e308), kr::fromUtf8(std::to_string(1e308).substr(0, 309))},
  };
  for (const auto& c : cases) EXPECT_EQ(c.formatted, c.expected) << c.what;
  EXPECT_EQ(_snwprintf(nullptr, 0, u"%700x", 255), 700);
}

// The padding to a width is the C library's: zeros after the sign and a 0x prefix, blanks
// for an infinity and for an integer with a precision.
TEST(WideFormatTest, NumbersArePaddedAsTheCLibraryPadsThem) {
  const struct {
    const char* format;
    double real;
    int integer;
  } cases[] = {
      {"%08.3f", -1.5, 0}, {"%+08.1e", 2.0, 0}, {"%08f", HUGE_VAL, 0}, {"%-09g|", 0.25, 0},
      {"%012a", 1.0, 0},   {"%+08d", 0, 42},    {"% 08d", 0, -42},     {"%#010x", 0, 255},
      {"%010.3d", 0, 7},   {"%-8u|", 0, 9},     {"%08X", 0, 0xbeef},   {"%3d", 0, 12345},
  };
  for (const auto& c : cases) {
    // The conversion letter decides which argument is passed, since a double under an integer
    // conversion, or the reverse, is undefined in snprintf. A new integer case must therefore
    // contain none of these letters.
    const bool real = std::strpbrk(c.format, "eEfFgGaA") != nullptr;
    char expected[64];
    if (real)
      std::snprintf(expected, sizeof expected, c.format, c.real);
    else
      std::snprintf(expected, sizeof expected, c.format, c.integer);
    const std::u16string format = kr::fromUtf8(c.format);
    const std::u16string formatted =
        real ? kr::formatWide(format.c_str(), c.real) : kr::formatWide(format.c_str(), c.integer);
    EXPECT_EQ(kr::toUtf8(formatted), expected) << c.format;
  }
}

TEST(WideFormatTest, WidthsBeyondIntMaxFailAsTheRunTimeDoes) {
  WCHAR buffer[8] = {};
  // The first width is INT_MAX + 1. The last is 2^32 + 7, which would wrap to a harmless looking 7
  // if it were gathered in 32 bits without a check.
  for (const char16_t* format : {u"%2147483648d", u"%99999999999s", u"%.2147483648f", u"%4294967303d"})
    EXPECT_EQ(_snwprintf(buffer, 8, format, 1), -1) << kr::toUtf8(format);
  // A negative star width means left-aligned at its magnitude, and the magnitude of INT_MIN,
  // 2147483648, does not fit an int.
  EXPECT_EQ(_snwprintf(buffer, 8, u"%*d", INT_MIN, 1), -1);
  EXPECT_EQ(swprintf_s(buffer, 8, u"%2147483648d", 1), -1);
  EXPECT_EQ(buffer[0], u'\0');
  // A text of INT_MAX characters and more is refused, measured without being held.
  EXPECT_EQ(_snwprintf(buffer, 8, u"%2147483647d%d", 1, 2), -1);
  // INT_MAX itself can still be returned as a length; the one digit more in the next line cannot.
  EXPECT_EQ(_snwprintf(nullptr, 0, u"%2147483647d", 1), INT_MAX);
  EXPECT_EQ(_snwprintf(nullptr, 0, u"%2147483647d%d", 1, 2), -1);
}

TEST(WideFormatTest, SafeFormAlwaysTerminates) {
  WCHAR buffer[6] = {u'#', u'#', u'#', u'#', u'#', u'#'};
  EXPECT_EQ(swprintf_s(buffer, 6, u"%s", u"hello"), 5);
  EXPECT_EQ(std::u16string(buffer), u"hello");
  // "hello!" needs seven places with its zero. The text is not cut to fit: the call fails and
  // leaves an empty string.
  EXPECT_EQ(swprintf_s(buffer, 6, u"%s!", u"hello"), -1);
  EXPECT_EQ(buffer[0], u'\0');
}

TEST(WideStringTest, WtoiReadsALeadingDecimalNumber) {
  // Blanks and one sign may come before the digits, and reading stops at the first other
  // character. A value out of range is held at the nearest limit, so 2147483648 gives INT_MAX; a
  // text without digits gives 0.
  const struct {
    const char16_t* text;
    int value;
  } cases[] = {
      {u"42", 42},
      {u"  -17x", -17},
      {u"+8", 8},
      {u"\t\n 5", 5},
      {u"1 2", 1},
      {u"abc", 0},
      {u"", 0},
      {u"-", 0},
      {u"8443x", 8443},
      {u"2147483647", INT_MAX},
      {u"2147483648", INT_MAX},
      {u"-2147483648", INT_MIN},
      {u"-2147483649", INT_MIN},
      {u"99999999999999999999", INT_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(_wtoi(c.text), c.value) << kr::toUtf8(c.text);
  EXPECT_EQ(_wtoi(nullptr), 0);
}

TEST(WideStringTest, CaseInsensitiveComparisonFoldsOnlyAToZ) {
  // Letters are compared as lower case, which shows in "[" against "a": 0x5B is below 0x61, but
  // would be above an upper-case 0x41. Letters beyond A to Z keep their own code, so É and é
  // differ.
  const struct {
    const char16_t* a;
    const char16_t* b;
    int sign;
  } cases[] = {
      {u"ABC", u"abc", 0}, {u"No", u"nO", 0}, {u"a", u"B", -1},       {u"abc", u"abcd", -1},
      {u"[", u"a", -1},    {u"É", u"é", -1},  {u"zeta", u"ALPHA", 1},
  };
  for (const auto& c : cases) {
    const int result = _wcsicmp(c.a, c.b);
    // Just the sign of the result is compared, as its size carries no promise.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << kr::toUtf8(c.a) << " vs " << kr::toUtf8(c.b);
  }
  // The first five characters, up to the backslash, are equal apart from case; the sixth, K
  // against o, is not.
  EXPECT_EQ(_wcsnicmp(u"PC01\\KRV", u"pc01\\other", 5), 0);
  EXPECT_NE(_wcsnicmp(u"PC01\\KRV", u"pc01\\other", 6), 0);
  EXPECT_EQ(kr::lowerAZ(u"PC01\\KRV Éa[Z]"), u"pc01\\krv Éa[z]");
  EXPECT_TRUE(kr::equalsIgnoreCaseAZ(u"(LOCAL)", u"(local)"));
  EXPECT_FALSE(kr::equalsIgnoreCaseAZ(u"ÉCOLE", u"école"));
  EXPECT_FALSE(kr::equalsIgnoreCaseAZ(u"abc", u"ab"));
}

TEST(UtfTest, ConvertsBothWaysIncludingSurrogatePairs) {
  // The last character lies beyond the 16-bit range: two units in UTF-16, four bytes in UTF-8.
  const std::u16string wide = u"D:\\Logs é 😀";
  const std::string utf8 = "D:\\Logs \xC3\xA9 \xF0\x9F\x98\x80";
  EXPECT_EQ(kr::toUtf8(wide), utf8);
  EXPECT_EQ(kr::fromUtf8(utf8), wide);
  EXPECT_EQ(kr::wideLength(u"abc"), 3u);
  EXPECT_EQ(kr::wideLength(nullptr), 0u);
}

TEST(UtfTest, RecognisesMalformedUtf8) {
  // The rejected inputs are a lead byte without its continuation, bytes that never occur in UTF-8,
  // an overlong form of the slash, and an encoded surrogate. Empty text is valid.
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"plain", true},     {"\xC3\xA9", true},  {"\xF0\x9F\x98\x80", true}, {"\xC3", false},
      {"\xFF\xFE", false}, {"\xC0\xAF", false}, {"\xED\xA0\x80", false},    {"", true},
  };
  for (const auto& c : cases) EXPECT_EQ(kr::isValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

}  // namespace
