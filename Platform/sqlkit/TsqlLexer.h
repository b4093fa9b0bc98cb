// Tokens of a T-SQL text: words, [bracketed] and "quoted" names, 'strings' (N'…' too),
// numbers, 0x… binary literals, ":name" parameters, "@name" variables and operators.
// Comments (block comments nest) and blanks are dropped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kr::sqlkit {

enum class TokenKind { Word, QuotedName, String, Number, Binary, Parameter, Variable, Symbol };

struct Token {
  TokenKind kind;
  // Words, numbers and symbols as written; names, strings, parameters and variables
  // without their quotes or marks; binary literals as their hexadecimal digits.
  std::u16string text;
  std::size_t offset = 0;  // where the token stands in the text, and how long it is there
  std::size_t length = 0;
  bool is(std::u16string_view word) const;  // a Word or Symbol equal without regard to case
};

// Throws SAException for an unterminated string, name or comment.
std::vector<Token> tokenize(std::u16string_view text);
// The names of the ":name" parameters, each once (first spelling), in order of appearance.
std::vector<std::u16string> parameterNames(std::u16string_view text);

}  // namespace kr::sqlkit
