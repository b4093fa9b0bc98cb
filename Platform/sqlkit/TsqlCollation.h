// Text comparison as SQL Server's default collation makes it: letters compare without
// regard to case across Unicode, accents count, trailing blanks are ignored. Also the
// LIKE patterns (%, _, [set], [^set], [a-z]) and UPPER / LOWER under the same rules.
#pragma once

#include <string>
#include <string_view>

namespace kr::sqlkit {

// The collation's name in translated statements.
inline constexpr char kTsqlCollation[] = "tsql_ci_as";

// <0, 0 or >0, over UTF-8 texts.
int compareTsql(std::string_view left, std::string_view right);
// Whether compareTsql orders the text as the server sorts it: letters (Latin ones with their
// accents), digits, blanks and dots. Other characters only compare for equality.
bool isOrderable(std::string_view text);
// Whether text matches the LIKE pattern; escape is 0 or the character that makes the next
// pattern character stand for itself.
bool likeTsql(std::u32string_view text, std::u32string_view pattern, char32_t escape);

// The code points of UTF-8 text; a malformed byte stands for itself.
std::u32string codePoints(std::string_view utf8);
std::string utf8Of(std::u32string_view text);

char32_t foldCase(char32_t c);
char32_t upperCase(char32_t c);
char32_t lowerCase(char32_t c);

}  // namespace kr::sqlkit
