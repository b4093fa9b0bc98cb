// The translator's working state, shared by its parts: the statements and variables of a
// batch (TsqlStatements.cpp), expressions (TsqlExpressions.cpp) and table definitions
// (TsqlTableDefinition.cpp).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sqlkit/TsqlLexer.h"
#include "sqlkit/TsqlTranslator.h"

namespace kr::sqlkit {

bool isAnyOf(const Token& token, std::initializer_list<std::u16string_view> words);
std::u16string quote(std::u16string_view text, char16_t mark);
SAException syntaxErrorNear(const Token& token);
SAException nestedTooDeeply();
// The (n) or (max) of a text type: 1 to 8000 characters, or 0 for any number.
int textLength(const Token& size, const TsqlType& type);

// SQLite text under construction, with the bindings of its "?" in order.
struct Emitter {
  SqliteStatement out;
  void word(std::u16string_view text);
  void raw(std::u16string_view text) { out.sql += text; }
  void append(const SqliteStatement& part);
  void bind(Binding::Source source, int index);
};

class Translator {
 public:
  Translator(std::u16string_view text, std::u16string_view masterSchema);
  Script run();

 private:
  using Limits = std::vector<std::optional<SqliteStatement>>;

  // Statements and variables.
  std::vector<Step> block(bool untilEnd);
  void statement(std::vector<Step>& steps);
  void declare(std::vector<Step>& steps);
  void set(std::vector<Step>& steps);
  void select(std::vector<Step>& steps, const Token& first);
  Step ifElse();
  std::size_t closingParen(std::size_t open) const;
  std::vector<std::size_t> matchParentheses() const;
  std::size_t statementEnd(std::size_t start, const Token* first, bool stopAtComma = false) const;
  TsqlType declaredType(std::size_t& i, int defaultLength);
  SqliteStatement converted(std::size_t begin, std::size_t end, const TsqlType& type);
  int newVariable(const std::u16string& name, const TsqlType& type);
  int variable(const std::u16string& name) const;
  int parameter(const std::u16string& name) const;

  // Expressions.
  SqliteStatement translate(std::size_t begin, std::size_t end, std::u16string_view prefix = {},
                            std::u16string_view suffix = {}, std::vector<int>* assigned = nullptr);
  bool isOperandEnd(std::size_t i) const;
  bool startsOperand(std::size_t i, std::size_t end) const;
  std::size_t operandEnd(std::size_t i, std::size_t end) const;
  bool startsArithmetic(std::size_t i, std::size_t begin, std::size_t end) const;
  SqliteStatement binaryRun(std::size_t& i, std::size_t end, bool additive);
  SqliteStatement unary(std::size_t& i, std::size_t end);
  struct Ordering {
    bool inTerms = false;
    bool termCollated = false;
    bool sorting = false;  // ORDER BY, not GROUP BY
    bool wrapped = false;  // the term is inside kr_orderable(
  };
  static void closeTerm(Ordering& ordering, Emitter& emit);
  std::size_t columnStart(std::size_t last, std::size_t begin) const;
  bool comparesColumns(std::size_t last, std::size_t begin, std::size_t end) const;
  bool isDistinctColumn(std::size_t last, std::size_t begin, std::size_t end) const;
  std::u16string columnText(std::size_t first, std::size_t last) const;
  std::size_t inListColumn(std::size_t i, std::size_t begin, std::size_t& last) const;
  void orderingTerm(std::size_t i, std::size_t begin, Emitter& emit, Ordering& ordering) const;
  void nameColumn(std::size_t from, std::size_t to, Emitter& emit) const;
  void literal(std::size_t i, std::size_t begin, std::size_t end, Emitter& emit);
  void binaryLiteral(std::size_t i, std::size_t begin, std::size_t end, Emitter& emit);
  void symbol(std::size_t i, std::size_t end, Emitter& emit, Limits& limits, bool createTable);
  std::size_t word(std::size_t i, std::size_t end, Emitter& emit, Limits& limits, bool createTable);
  std::size_t functionCall(std::size_t i, Emitter& emit);
  std::size_t cast(std::size_t i, Emitter& emit);
  std::size_t alias(std::size_t i, Emitter& emit);
  std::size_t top(std::size_t i, std::size_t end, Limits& limits);
  void appendLimit(Limits& limits, Emitter& emit);
  std::size_t databaseReference(const Token& database, std::size_t i, Emitter& emit) const;

  // Table definitions.
  std::size_t column(std::size_t i, std::size_t end, Emitter& emit);
  void emitPlain(std::size_t k, Emitter& emit);
  std::size_t tableKey(std::size_t i, std::size_t end, Emitter& emit);
  std::vector<std::u16string> keys_;  // text keys of the table being defined, emitted at its end

  std::vector<Token> tokens_;
  std::vector<std::u16string> parameters_;
  std::u16string masterSchema_;
  static constexpr std::size_t kUnclosed = static_cast<std::size_t>(-1);
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // Translations inside a conversion (CAST, a variable's value), where a decimal's scale is moot.
  struct Converting {
    int& depth;
    bool active;
    explicit Converting(int& d, bool a = true) : depth(d), active(a) { depth += active; }
    Converting(const Converting&) = delete;
    Converting& operator=(const Converting&) = delete;
    ~Converting() { depth -= active; }
  };
  int converting_ = 0;
  std::vector<std::size_t> closing_;  // per token: the index of the ")" that closes a "(" there
  static constexpr std::size_t kMaxNesting = 128;
  int depth_ = 0;  // translations of nested operands under way
  std::size_t pos_ = 0;
  std::size_t topEnd_ = 0;  // the last token of the latest TOP clause
  Script script_;
};

}  // namespace kr::sqlkit
