/*
 * Cuts a T-SQL text into tokens in one pass from left to right. The loop in run skips blanks and
 * comments, lets next choose a reader by the first characters, and then stamps the token with its
 * place in the text. The readers share pos_ and leave it just behind what they consumed. The same
 * pass serves parameterNames in a mode that keeps only parameters, so a ":name" inside a string, a
 * quoted name or a comment is not taken for one.
 */
#include "sqlkit/TsqlLexer.h"

#include "crt/WideString.h"
#include "sqlkit/KitErrors.h"

namespace kr::sqlkit {

namespace {

// Every unit from 0x80 up counts as a letter, which includes both halves of a surrogate pair, so
// such a character is not split.
bool isNameStart(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x80; }
bool isNameChar(char16_t c) {
  return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'$' || c == u'#' || c == u'@';
}
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isHexDigit(char16_t c) { return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// Good for one run, which moves the tokens out. It holds a view, so the text must live as long as
// the lexer does.
class Lexer {
 public:
  // parametersOnly: only the parameters are wanted; the other tokens are read past and dropped.
  Lexer(std::u16string_view text, bool parametersOnly) : text_(text), parametersOnly_(parametersOnly) {}

  std::vector<Token> run() {
    while (skipBlanksAndComments()) {
      const std::size_t start = pos_;
      Token token = next();
      // Offset and length cover the token as written, with its quotes and marks: N'a''b' has the
      // text a'b but a length of 7. The readers leave both at 0.
      token.offset = start;
      token.length = pos_ - start;
      if (!parametersOnly_ || token.kind == TokenKind::Parameter) tokens_.push_back(std::move(token));
    }
    return std::move(tokens_);
  }

 private:
  bool skipBlanksAndComments() {
    while (pos_ < text_.size()) {
      const char16_t c = text_[pos_];
      if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
        ++pos_;
      } else if (c == u'-' && peek(1) == u'-') {
        while (pos_ < text_.size() && text_[pos_] != u'\n') ++pos_;
      } else if (c == u'/' && peek(1) == u'*') {
        skipBlockComment();
      } else {
        return true;
      }
    }
    return false;
  }

  // Block comments nest: each "/*" inside needs its own "*/".
  void skipBlockComment() {
    int depth = 0;
    while (pos_ < text_.size()) {
      if (text_[pos_] == u'/' && peek(1) == u'*') {
        ++depth;
        pos_ += 2;
      } else if (text_[pos_] == u'*' && peek(1) == u'/') {
        pos_ += 2;
        if (--depth == 0) return;
      } else {
        ++pos_;
      }
    }
    throw SAException(kIncorrectSyntax, u"Missing end comment mark '*/'.");
  }

  // Past the end it gives a zero character, which matches none of the tests, so callers may look
  // ahead without checking the length.
  char16_t peek(std::size_t ahead) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : u'\0'; }

  // The order of the tests matters: N' must come before words, or the N would become a name, and
  // 0x before numbers, or the 0 would stand alone. A ":" or "@" without a name after it falls
  // through to symbol.
  Token next() {
    const char16_t c = text_[pos_];
    if ((c == u'N' || c == u'n') && peek(1) == u'\'') {
      ++pos_;
      return quoted(TokenKind::String, u'\'');
    }
    if (c == u'\'') return quoted(TokenKind::String, u'\'');
    if (c == u'"') return quoted(TokenKind::QuotedName, u'"');
    if (c == u'[') return quoted(TokenKind::QuotedName, u']');
    if (c == u':' && isNameStart(peek(1))) return marked(TokenKind::Parameter);
    if (c == u'@' && (isNameStart(peek(1)) || peek(1) == u'@')) return marked(TokenKind::Variable);
    if (isNameStart(c)) return word();
    if (c == u'0' && (peek(1) == u'x' || peek(1) == u'X')) return binary();
    if (isDigit(c) || (c == u'.' && isDigit(peek(1)))) return number();
    return symbol();
  }

  // A quoted text; the closing quote written twice stands for itself.
  Token quoted(TokenKind kind, char16_t close) {
    ++pos_;
    std::u16string value;
    for (;;) {
      if (pos_ >= text_.size())
        throw SAException(kIncorrectSyntax, kind == TokenKind::String
                                                ? u"Unclosed quotation mark after the character string."
                                                : u"Unclosed quoted name.");
      const char16_t c = text_[pos_++];
      if (c == close) {
        // A closing quote ends the text unless another follows: 'it''s' gives it's, and [a]]b]
        // gives a]b.
        if (peek(0) != close) break;
        ++pos_;
      }
      // When only parameters are wanted the text is still read to its closing quote, just not
      // stored.
      if (!parametersOnly_) value += c;
    }
    return {kind, std::move(value), 0, 0};
  }

  Token marked(TokenKind kind) {
    const std::size_t start = ++pos_;
    // Of a double mark the second "@" stays in the name: @@ROWCOUNT becomes "@ROWCOUNT", by which
    // Translator::variable knows a system variable.
    if (kind == TokenKind::Variable && peek(0) == u'@') ++pos_;
    while (pos_ < text_.size() && isNameChar(text_[pos_]) && text_[pos_] != u'@') ++pos_;
    return make(kind, text_.substr(start, pos_ - start));
  }

  Token word() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && isNameChar(text_[pos_])) ++pos_;
    return make(TokenKind::Word, text_.substr(start, pos_ - start));
  }

  Token number() {
    // A sign in front is a symbol of its own, so -5 makes two tokens, whereas the sign of an
    // exponent belongs to the number, as in 1.5e-3.
    const std::size_t start = pos_;
    while (pos_ < text_.size() && (isDigit(text_[pos_]) || text_[pos_] == u'.')) ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == u'e' || text_[pos_] == u'E')) {
      ++pos_;
      if (peek(0) == u'+' || peek(0) == u'-') ++pos_;
      while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
    }
    return make(TokenKind::Number, text_.substr(start, pos_ - start));
  }

  // 0x… : the hexadecimal digits, without the mark. A digit or letter right after them
  // makes a malformed literal, as on the server.
  Token binary() {
    pos_ += 2;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && isHexDigit(text_[pos_])) ++pos_;
    // The message reaches back over the two characters of the mark and takes in the offending one:
    // 0x1G is reported whole.
    if (pos_ < text_.size() && isNameChar(text_[pos_]))
      throw SAException(kIncorrectSyntax,
                        u"Incorrect syntax near '" + std::u16string(text_.substr(start - 2, pos_ - start + 3)) + u"'.");
    return make(TokenKind::Binary, text_.substr(start, pos_ - start));
  }

  Token symbol() {
    // Pairs are tried before single characters, otherwise "<=" would come out as "<" and "=".
    static constexpr std::u16string_view kTwoCharacter[] = {u"<>", u"<=", u">=", u"!=", u"!<", u"!>", u".."};
    for (const auto op : kTwoCharacter)
      if (text_.substr(pos_, 2) == op) {
        pos_ += 2;
        return make(TokenKind::Symbol, op);
      }
    return make(TokenKind::Symbol, text_.substr(pos_++, 1));
  }

  Token make(TokenKind kind, std::u16string_view text) const {
    // Tokens that run will drop get no copy of their text.
    if (parametersOnly_ && kind != TokenKind::Parameter) return {kind, {}, 0, 0};
    return {kind, std::u16string(text), 0, 0};
  }

  std::u16string_view text_;
  bool parametersOnly_;
  std::size_t pos_ = 0;
  std::vector<Token> tokens_;
};

}  // namespace

// Quoted names and strings never match, so [select] or 'select' cannot be mistaken for a keyword.
bool Token::is(std::u16string_view word) const {
  return (kind == TokenKind::Word || kind == TokenKind::Symbol) && equalsIgnoreCaseAZ(text, word);
}

std::vector<Token> tokenize(std::u16string_view text) { return Lexer(text, false).run(); }

std::vector<std::u16string> parameterNames(std::u16string_view text) {
  std::vector<std::u16string> names;
  std::vector<Token> tokens;
  try {
    tokens = Lexer(text, true).run();
  } catch (const SAException&) {
    return names;  // the server reports the broken text when it runs
  }
  for (const auto& token : tokens) {
    if (token.kind != TokenKind::Parameter) continue;
    bool known = false;
    // With :Id and later :ID in the text only Id is kept. The place in this list is the index that
    // Translator::parameter returns.
    for (const auto& name : names) known = known || equalsIgnoreCaseAZ(name, token.text);
    if (!known) names.push_back(token.text);
  }
  return names;
}

}  // namespace kr::sqlkit
