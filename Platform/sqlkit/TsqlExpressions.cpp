// Expressions of a statement: literals, names, functions, operators, TOP and CAST.
#include "crt/Utf.h"
#include "crt/WideString.h"
#include "sqlkit/KitErrors.h"
#include "sqlkit/TsqlCollation.h"
#include "sqlkit/TsqlTranslation.h"

namespace kr::sqlkit {

namespace {

const std::u16string kCollate = u" COLLATE " + fromUtf8(kTsqlCollation);

// Words of T-SQL's grammar: never a column, and never a function when "(" follows.
bool isKeyword(const Token& t) {
  return t.kind == TokenKind::Word &&
         isAnyOf(
             t, {u"SELECT",     u"FROM",   u"WHERE",    u"AND",     u"OR",         u"NOT",      u"IN",     u"EXISTS",
                 u"VALUES",     u"AS",     u"ON",       u"JOIN",    u"INNER",      u"LEFT",     u"RIGHT",  u"OUTER",
                 u"CROSS",      u"FULL",   u"CASE",     u"WHEN",    u"THEN",       u"ELSE",     u"IS",     u"LIKE",
                 u"BETWEEN",    u"INTO",   u"INSERT",   u"UPDATE",  u"DELETE",     u"SET",      u"ORDER",  u"GROUP",
                 u"BY",         u"HAVING", u"DISTINCT", u"TOP",     u"UNION",      u"ALL",      u"EXCEPT", u"INTERSECT",
                 u"ASC",        u"DESC",   u"TABLE",    u"CREATE",  u"DROP",       u"PRIMARY",  u"KEY",    u"FOREIGN",
                 u"REFERENCES", u"UNIQUE", u"CHECK",    u"DEFAULT", u"CONSTRAINT", u"IDENTITY", u"ANY",    u"SOME",
                 u"ESCAPE",     u"RETURN", u"IF",       u"BEGIN",   u"DECLARE",    u"WITH"});
}

// SQLite's own syntax, which SQL Server does not know.
bool isSqliteOnly(const Token& t) {
  return isAnyOf(t, {u"LIMIT",  u"OFFSET",  u"GLOB",          u"REGEXP",  u"MATCH",     u"PRAGMA",  u"ATTACH",
                     u"DETACH", u"VACUUM",  u"REINDEX",       u"ANALYZE", u"RETURNING", u"ROWID",   u"_ROWID_",
                     u"OID",    u"NOTNULL", u"AUTOINCREMENT", u"STRICT",  u"CONFLICT",  u"REPLACE", u"COLLATE",
                     u"OVER",   u"FETCH",   u"ISNULL",        u"WITHOUT", u"INDEXED"});
}

// T-SQL functions and the SQLite function of the same meaning.
struct FunctionName {
  std::u16string_view tsql;
  std::u16string_view sqlite;
};
constexpr FunctionName kFunctions[] = {
    {u"COUNT", u"count"},    {u"SUM", u"sum"},           {u"MIN", u"min"},       {u"MAX", u"max"},
    {u"ISNULL", u"ifnull"},  {u"COALESCE", u"coalesce"}, {u"NULLIF", u"nullif"}, {u"ABS", u"abs"},
    {u"UPPER", u"kr_upper"}, {u"LOWER", u"kr_lower"},    {u"LEN", u"kr_len"},    {u"LTRIM", u"ltrim"},
    {u"RTRIM", u"rtrim"},
};

// Functions of T-SQL that the embedded instances do not run.
bool isOtherTsqlFunction(const Token& t) {
  return isAnyOf(t,
                 {u"AVG",           u"CONVERT",    u"TRY_CAST",       u"TRY_CONVERT", u"SUBSTRING", u"CHARINDEX",
                  u"REPLACE",       u"DATALENGTH", u"LEFT",           u"RIGHT",       u"DATEADD",   u"DATEDIFF",
                  u"DATEPART",      u"DATENAME",   u"YEAR",           u"MONTH",       u"DAY",       u"NEWID",
                  u"IIF",           u"CHOOSE",     u"CONCAT",         u"FORMAT",      u"STR",       u"ROUND",
                  u"FLOOR",         u"CEILING",    u"POWER",          u"SQRT",        u"SIGN",      u"OBJECT_ID",
                  u"DB_NAME",       u"DB_ID",      u"USER_NAME",      u"SUSER_SNAME", u"HOST_NAME", u"SCOPE_IDENTITY",
                  u"IDENT_CURRENT", u"ROW_NUMBER", u"RANK",           u"STUFF",       u"REVERSE",   u"REPLICATE",
                  u"SPACE",         u"PATINDEX",   u"STRING_AGG",     u"TRIM",        u"CHAR",      u"NCHAR",
                  u"ASCII",         u"UNICODE",    u"SERVERPROPERTY", u"STDEV",       u"VAR",       u"COUNT_BIG",
                  u"CHECKSUM",      u"HASHBYTES",  u"SYSUTCDATETIME", u"EOMONTH",     u"ISNUMERIC", u"ISDATE"});
}

bool isComparison(const Token& t) {
  return t.kind == TokenKind::Symbol && isAnyOf(t, {u"=", u"<>", u"!=", u"<", u">", u"<=", u">=", u"!<", u"!>"});
}

bool isCondition(const Token& t) {
  return isComparison(t) || (t.kind == TokenKind::Word &&
                             isAnyOf(t, {u"IN", u"LIKE", u"BETWEEN", u"IS", u"NOT", u"AND", u"OR", u"EXISTS"}));
}

bool isAdditive(const Token& t) { return t.kind == TokenKind::Symbol && isAnyOf(t, {u"+", u"-", u"&", u"|", u"^"}); }
bool isMultiplicative(const Token& t) { return t.kind == TokenKind::Symbol && isAnyOf(t, {u"*", u"/", u"%"}); }

std::u16string_view operatorFunction(const Token& t) {
  if (t.is(u"+")) return u"kr_add";
  if (t.is(u"-")) return u"kr_sub";
  if (t.is(u"*")) return u"kr_mul";
  if (t.is(u"/")) return u"kr_div";
  if (t.is(u"%")) return u"kr_mod";
  if (t.is(u"&")) return u"kr_bitand";
  if (t.is(u"|")) return u"kr_bitor";
  return u"kr_bitxor";
}

SqliteStatement call(std::u16string_view function, const SqliteStatement& left, const SqliteStatement* right) {
  Emitter emit;
  emit.raw(function);
  emit.raw(u"(");
  emit.append(left);
  if (right) {
    emit.raw(u", ");
    emit.append(*right);
  }
  emit.raw(u")");
  return std::move(emit.out);
}

// 2.50: a decimal, whose scale the result would not keep (1e0 is a float).
bool isDecimal(const Token& t) {
  return t.text.find(u'.') != std::u16string::npos && t.text.find_first_of(u"eE") == std::u16string::npos;
}

// Whether SQLite's numeric affinity turns the text into a number, as the server's conversion does.
bool isNumberText(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) text.remove_prefix(1);
  return !text.empty() && text.find_first_not_of(u"0123456789") == std::u16string_view::npos;
}

// The whole number of a binary literal's hexadecimal digits, as SQL Server converts it.
std::int64_t binaryValue(const Token& t) {
  if (t.text.size() > 16) throw unsupported(u"binary literals of more than 8 bytes");
  std::uint64_t value = 0;
  for (const char16_t c : t.text) {
    const unsigned digit = c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10;
    value = (value << 4) | digit;
  }
  return static_cast<std::int64_t>(value);
}

// X'…' with whole bytes: 0x100 is the two bytes 01 00.
std::u16string blobLiteral(const Token& t) {
  return u"X'" + std::u16string(t.text.size() % 2 ? u"0" : u"") + t.text + u"'";
}

}  // namespace

bool isAnyOf(const Token& token, std::initializer_list<std::u16string_view> words) {
  for (const auto word : words)
    if (token.is(word)) return true;
  return false;
}

std::u16string quote(std::u16string_view text, char16_t mark) {
  std::u16string out(1, mark);
  for (const char16_t c : text) {
    out += c;
    if (c == mark) out += c;
  }
  out += mark;
  return out;
}

SAException nestedTooDeeply() {
  return SAException(191,
                     u"Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into "
                     u"smaller queries.");
}

SAException syntaxErrorNear(const Token& token) {
  return SAException(kIncorrectSyntax, u"Incorrect syntax near '" + token.text + u"'.");
}

void Emitter::word(std::u16string_view text) {
  if (!out.sql.empty() && out.sql.back() != u'(' && text != u")" && text != u"," && text != u"." && text != u"(" &&
      out.sql.back() != u'.')
    out.sql += u' ';
  out.sql += text;
}

void Emitter::append(const SqliteStatement& part) {
  word(part.sql);
  out.bindings.insert(out.bindings.end(), part.bindings.begin(), part.bindings.end());
}

void Emitter::bind(Binding::Source source, int index) {
  out.bindings.push_back({source, index});
  word(u"?");
}

SqliteStatement Translator::translate(std::size_t begin, std::size_t end, std::u16string_view prefix,
                                      std::u16string_view suffix, std::vector<int>* assigned) {
  if (begin >= end) {
    if (begin > 0 && begin <= tokens_.size()) throw syntaxErrorNear(tokens_[begin - 1]);
    throw SAException(kIncorrectSyntax, u"Incorrect syntax: an expression is missing.");
  }
  // Each nested operand translates on its own; the server too refuses a text nested too deeply.
  if (static_cast<std::size_t>(++depth_) > kMaxNesting) throw nestedTooDeeply();
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{depth_};
  Emitter emit;
  emit.out.sql = prefix;
  const bool createTable = end - begin > 2 && tokens_[begin].is(u"CREATE") && tokens_[begin + 1].is(u"TABLE");
  const bool selectStatement = tokens_[begin].is(u"SELECT");
  bool inSelectList = selectStatement;
  bool assigning = false;
  std::size_t itemBegin = begin + 1;
  int openCases = 0;  // CASE … END under way: their WHEN takes a condition
  // Per open parenthesis, like limits: whether GROUP BY or ORDER BY terms are being read.
  std::vector<Ordering> orderings(1);
  // Per open parenthesis (index 0: the statement), the LIMIT that a TOP asked for.
  Limits limits(1);
  for (std::size_t i = begin; i < end; ++i) {
    const Token& t = tokens_[i];
    const bool topLevel = limits.size() == 1;
    if (t.is(u"CASE")) ++openCases;
    if (t.is(u"END") && openCases > 0) --openCases;
    // A condition is no value: the server has no truth values in a result column.
    if (topLevel && inSelectList && openCases == 0 && i > begin && isCondition(t)) throw syntaxErrorNear(t);
    if (topLevel && inSelectList && i > begin) {
      const bool listEnds =
          isAnyOf(t, {u"FROM", u"WHERE", u"GROUP", u"ORDER", u"HAVING", u"UNION", u"EXCEPT", u"INTERSECT", u"INTO"});
      if ((listEnds || t.is(u",")) && !assigning) nameColumn(itemBegin, i, emit);
      if (listEnds) inSelectList = false;
    }
    if (!createTable) {
      if (t.is(u")") && orderings.back().inTerms && !orderings.back().termCollated) closeTerm(orderings.back(), emit);
      orderingTerm(i, begin, emit, orderings.back());
      if (t.is(u"(")) orderings.emplace_back();
      if (t.is(u")") && orderings.size() > 1) orderings.pop_back();
    }
    // SELECT @v = expression, …: the columns go into variables.
    const bool itemStart = i > begin && (tokens_[i - 1].is(u",") || tokens_[i - 1].is(u"SELECT") ||
                                         tokens_[i - 1].is(u"DISTINCT") || (topEnd_ && i == topEnd_ + 1));
    if (topLevel && inSelectList && itemStart) {
      itemBegin = i;
      const bool named = t.kind == TokenKind::QuotedName || t.kind == TokenKind::String ||
                         (t.kind == TokenKind::Word && !isKeyword(t));
      if (named && i + 1 < end && tokens_[i + 1].is(u"=") && !(i + 2 < end && tokens_[i + 2].is(u"=")))
        throw unsupported(u"column names written as name = expression (use expression AS name)");
      const bool assignment = t.kind == TokenKind::Variable && i + 1 < end && tokens_[i + 1].is(u"=");
      const bool firstItem = !tokens_[i - 1].is(u",");
      if (firstItem) assigning = assignment;
      if (assignment != assigning || (assignment && !assigned))
        throw SAException(kAssignmentWithRetrieval,
                          u"A SELECT statement that assigns a value to a variable must not be combined with "
                          u"data-retrieval operations.");
      if (assignment) {
        assigned->push_back(variable(t.text));
        ++i;
        continue;
      }
    }
    if (!createTable && startsArithmetic(i, begin, end)) {
      std::size_t next = i;
      emit.append(binaryRun(next, end, true));
      emit.raw(kCollate);
      i = next - 1;
      continue;
    }
    switch (t.kind) {
      case TokenKind::Parameter:
        emit.bind(Binding::Source::Parameter, parameter(t.text));
        if (!createTable) emit.raw(kCollate);
        break;
      case TokenKind::Variable:
        emit.bind(Binding::Source::Variable, variable(t.text));
        if (!createTable) emit.raw(kCollate);
        break;
      case TokenKind::String:
      case TokenKind::Number:
        literal(i, begin, end, emit);
        if (createTable && t.kind == TokenKind::String) break;
        if (t.kind == TokenKind::String) emit.raw(kCollate);
        break;
      case TokenKind::Binary:
        binaryLiteral(i, begin, end, emit);
        break;
      case TokenKind::QuotedName:
        if (createTable && limits.size() == 2 && (tokens_[i - 1].is(u"(") || tokens_[i - 1].is(u","))) {
          i = column(i, end, emit);
        } else if (i + 1 < end && tokens_[i + 1].is(u"..")) {
          i = databaseReference(t, i, emit);
        } else if (equalsIgnoreCaseAZ(t.text, u"dbo") && i + 1 < end && tokens_[i + 1].is(u".")) {
          ++i;
        } else if (isSqliteOnly(t) && isAnyOf(t, {u"ROWID", u"_ROWID_", u"OID"})) {
          throw unsupported(u"SQLite's row numbers");
        } else {
          emit.word(quote(t.text, u'"'));
        }
        break;
      case TokenKind::Symbol:
        symbol(i, end, emit, limits, createTable);
        break;
      case TokenKind::Word:
        i = word(i, end, emit, limits, createTable);
        break;
    }
    if (!createTable && comparesColumns(i, begin, end)) emit.raw(kCollate);
    // DISTINCT tells rows apart under the collation; the column keeps its name.
    if (!createTable && isDistinctColumn(i, begin, end)) {
      const bool aliased = i + 1 < end && !tokens_[i + 1].is(u",") && !tokens_[i + 1].is(u"FROM");
      emit.raw(aliased ? kCollate : kCollate + u" AS " + quote(tokens_[i].text, u'"'));
    }
  }
  if (limits.size() != 1) throw SAException(kIncorrectSyntax, u"Incorrect syntax: a parenthesis is not closed.");
  if (inSelectList && !assigning) nameColumn(itemBegin, end, emit);
  if (orderings.back().inTerms && !orderings.back().termCollated) closeTerm(orderings.back(), emit);
  appendLimit(limits, emit);
  emit.raw(suffix);
  return std::move(emit.out);
}

// At token i: a GROUP BY or ORDER BY term that ends there gets the default collation, in
// front of its ASC or DESC.
void Translator::orderingTerm(std::size_t i, std::size_t begin, Emitter& emit, Ordering& ordering) const {
  const Token& t = tokens_[i];
  if (ordering.inTerms && (t.is(u",") || (t.kind == TokenKind::Word && isKeyword(t)))) {
    if (!ordering.termCollated) closeTerm(ordering, emit);
    ordering.termCollated = isAnyOf(t, {u"ASC", u"DESC"});
    if (!ordering.termCollated && !t.is(u",")) ordering.inTerms = false;
  }
  if (t.is(u"BY") && i > begin && isAnyOf(tokens_[i - 1], {u"GROUP", u"ORDER"})) {
    ordering.inTerms = true;
    ordering.sorting = tokens_[i - 1].is(u"ORDER");
    ordering.termCollated = true;  // until the first term begins
  } else if (ordering.inTerms && ordering.termCollated && !isAnyOf(t, {u"ASC", u"DESC", u",", u")"})) {
    ordering.termCollated = false;
    // A sorted term sorts only text that the collation orders as the server does; a column
    // number (ORDER BY 2) stays as it is.
    const bool columnNumber =
        t.kind == TokenKind::Number && (i + 1 >= tokens_.size() || tokens_[i + 1].is(u",") || tokens_[i + 1].is(u")") ||
                                        (tokens_[i + 1].kind == TokenKind::Word && isKeyword(tokens_[i + 1])));
    ordering.wrapped = ordering.sorting && !columnNumber;
    if (ordering.wrapped) emit.raw(u" kr_orderable(");
  }
}

void Translator::closeTerm(Ordering& ordering, Emitter& emit) {
  if (ordering.wrapped) emit.raw(u")");
  ordering.wrapped = false;
  emit.raw(kCollate);
}

// A result column that is not a column, an alias or "*" has no name, as on the server.
void Translator::nameColumn(std::size_t from, std::size_t to, Emitter& emit) const {
  if (from >= to) return;
  const Token& last = tokens_[to - 1];
  if (last.is(u"*")) return;
  int depth = 0;
  for (std::size_t k = from; k < to; ++k) {
    if (tokens_[k].is(u"(")) ++depth;
    if (tokens_[k].is(u")")) --depth;
    if (depth == 0 && tokens_[k].is(u"AS")) return;
  }
  const bool isName =
      last.kind == TokenKind::QuotedName || (last.kind == TokenKind::Word && !isKeyword(last) && !last.is(u"END"));
  if (isName && to - from >= 2 && isOperandEnd(to - 2) && !tokens_[to - 2].is(u".") && !tokens_[to - 2].is(u".."))
    return;  // an alias without AS
  const bool column = isName && operandEnd(from, to) == to && !tokens_[from].is(u"NULL") &&
                      !(from + 1 < to && tokens_[from + 1].is(u"("));
  if (!column) emit.raw(u" AS \"\"");
}

// A string or number. A text compared with a number converts into the number's type, as
// on the server.
void Translator::literal(std::size_t i, std::size_t begin, std::size_t end, Emitter& emit) {
  const Token& t = tokens_[i];
  if (t.kind == TokenKind::Number) {
    const bool compared = (i > begin && isComparison(tokens_[i - 1])) || (i + 1 < end && isComparison(tokens_[i + 1]));
    if (isDecimal(t) && !converting_ && !compared)
      throw unsupported(u"decimal numbers outside conversions and comparisons (their scale is not kept)");
    return emit.word(t.text);
  }
  const Token* number = nullptr;
  if (i + 2 < end && isComparison(tokens_[i + 1]) && tokens_[i + 2].kind == TokenKind::Number) number = &tokens_[i + 2];
  if (i >= begin + 2 && isComparison(tokens_[i - 1]) && tokens_[i - 2].kind == TokenKind::Number)
    number = &tokens_[i - 2];
  if (!number) {
    // A text that is no number, compared with a column: converted into the column's type.
    std::size_t first = kNone;
    std::size_t last = kNone;
    bool ordered = false;  // greater or less, not equal
    if (i >= begin + 2 && isComparison(tokens_[i - 1])) {
      last = i - 2;
      first = columnStart(last, begin);
      ordered = !isAnyOf(tokens_[i - 1], {u"=", u"<>", u"!="});
    } else if (i >= begin + 2 && (tokens_[i - 1].is(u"BETWEEN") ||
                                  (i >= begin + 4 && tokens_[i - 1].is(u"AND") && tokens_[i - 3].is(u"BETWEEN")))) {
      last = tokens_[i - 1].is(u"BETWEEN") ? i - 2 : i - 4;
      if (last > begin && tokens_[last].is(u"NOT")) --last;
      first = columnStart(last, begin);
      ordered = true;
    } else if (i + 2 < end && isComparison(tokens_[i + 1])) {
      ordered = !isAnyOf(tokens_[i + 1], {u"=", u"<>", u"!="});
      last = i + 2;
      while (last + 2 < end && tokens_[last + 1].is(u".")) last += 2;
      first = last + 1 < end && (tokens_[last + 1].is(u"(") || tokens_[last + 1].is(u".")) ? kNone
                                                                                           : columnStart(last, i + 2);
      if (first != i + 2) first = kNone;
    } else {
      first = inListColumn(i, begin, last);
    }
    if (first == kNone || isNumberText(t.text)) return emit.word(quote(t.text, u'\''));
    // Greater or less: both texts must be ones that the collation orders as the server does.
    if (ordered && !isOrderable(toUtf8(t.text)))
      throw unsupported(u"greater or less than texts with characters other than letters, digits, blanks and dots");
    return emit.word(u"kr_against(" + columnText(first, last) + u", " + quote(t.text, u'\'') +
                     (ordered ? u", 1)" : u")"));
  }
  const bool whole = number->text.find_first_not_of(u"0123456789") == std::u16string::npos;
  const bool fitsInt =
      whole && (number->text.size() < 10 || (number->text.size() == 10 && number->text <= u"2147483647"));
  emit.word(u"kr_convert(" + quote(t.text, u'\'') +
            (fitsInt ? u", 'int', 0)"
             : whole ? u", 'bigint', 0)"
                     : u", 'float', 0)"));
}

// 0x… beside a comparison is the whole number it converts to; elsewhere only arithmetic
// takes it.
void Translator::binaryLiteral(std::size_t i, std::size_t begin, std::size_t end, Emitter& emit) {
  const bool compared = (i > begin && isComparison(tokens_[i - 1])) || (i + 1 < end && isComparison(tokens_[i + 1]));
  if (!compared) throw unsupported(u"binary literals outside arithmetic and comparisons");
  emit.word(fromUtf8(std::to_string(binaryValue(tokens_[i]))));
}

void Translator::symbol(std::size_t i, std::size_t end, Emitter& emit, Limits& limits, bool createTable) {
  const Token& t = tokens_[i];
  const Token* next = i + 1 < end ? &tokens_[i + 1] : nullptr;
  if (t.is(u"(")) {
    limits.emplace_back();
  } else if (t.is(u")")) {
    if (limits.size() == 1) throw syntaxErrorNear(t);
    if (createTable && limits.size() == 2) {
      for (const auto& key : keys_) emit.word(u", " + key);
      keys_.clear();
    }
    appendLimit(limits, emit);
    limits.pop_back();
  } else if (t.is(u"!<")) {
    return emit.word(u">=");
  } else if (t.is(u"!>")) {
    return emit.word(u"<=");
  } else if ((t.is(u"=") || t.is(u"<") || t.is(u">") || t.is(u"|")) && next && next->kind == TokenKind::Symbol &&
             (next->is(u"=") || next->is(t.text))) {
    throw syntaxErrorNear(*next);  // ==, <<, >>, ||: SQLite's operators
  } else if (t.is(u"..") || t.is(u"{") || t.is(u"}")) {
    throw unsupported(u"the symbol '" + t.text + u"'");
  } else if (!isAnyOf(t, {u",", u".", u";", u"*", u"=", u"<>", u"!=", u"<", u">", u"<=", u">="}) &&
             !(createTable && (isAdditive(t) || isMultiplicative(t) || t.is(u"~")))) {
    throw syntaxErrorNear(t);  // an operator without its operands, or a symbol T-SQL does not have
  }
  emit.word(t.text);
}

// The first token of the column reference (name, a.name, a.b.name) that ends at last, or kNone.
std::size_t Translator::columnStart(std::size_t last, std::size_t begin) const {
  auto isName = [&](std::size_t k) {
    const Token& t = tokens_[k];
    return t.kind == TokenKind::QuotedName ||
           (t.kind == TokenKind::Word && !isKeyword(t) && !t.is(u"NULL") && !t.is(u"END"));
  };
  if (last < begin || last >= tokens_.size() || !isName(last)) return kNone;
  std::size_t first = last;
  while (first >= begin + 2 && tokens_[first - 1].is(u".") && isName(first - 2)) first -= 2;
  if (first > begin && (tokens_[first - 1].is(u".") || tokens_[first - 1].is(u".."))) return kNone;
  return first;
}

// Whether a column reference ends at last and is compared with another column: a text
// comparison of two columns goes by the default collation, not by the columns' own.
bool Translator::comparesColumns(std::size_t last, std::size_t begin, std::size_t end) const {
  if (last + 1 < end && (tokens_[last + 1].is(u".") || tokens_[last + 1].is(u"("))) return false;
  const std::size_t first = columnStart(last, begin);
  if (first == kNone || first < begin + 2 || !isComparison(tokens_[first - 1])) return false;
  return columnStart(first - 2, begin) != kNone;
}

// Whether a column reference that ends at last is a whole item of a SELECT DISTINCT list.
bool Translator::isDistinctColumn(std::size_t last, std::size_t begin, std::size_t end) const {
  if (last + 1 < end && !tokens_[last + 1].is(u",") && !tokens_[last + 1].is(u"FROM")) {
    // An alias may follow: AS name, or the name alone.
    const Token& next = tokens_[last + 1];
    const bool alias = next.is(u"AS") || next.kind == TokenKind::QuotedName ||
                       (next.kind == TokenKind::Word && !isKeyword(next) && !next.is(u"END"));
    if (!alias) return false;
  }
  const std::size_t first = columnStart(last, begin);
  if (first == kNone || first == begin) return false;
  int depth = 0;
  for (std::size_t k = first; k-- > begin;) {
    const Token& t = tokens_[k];
    if (t.is(u")")) ++depth;
    if (t.is(u"(") && depth-- == 0) return false;
    if (depth > 0) continue;
    if (t.is(u"DISTINCT")) return k > begin && tokens_[k - 1].is(u"SELECT");
    if (t.kind == TokenKind::Word && isKeyword(t) && !t.is(u"TOP")) return false;
  }
  return false;
}

// The column before "IN (" when the literal at i is an item of that list, or kNone; last
// becomes the column's last token.
std::size_t Translator::inListColumn(std::size_t i, std::size_t begin, std::size_t& last) const {
  std::size_t open = i;
  while (open > begin && tokens_[open - 1].is(u",") && open >= begin + 2) open -= 2;
  if (open <= begin + 1 || !tokens_[open - 1].is(u"(") || !tokens_[open - 2].is(u"IN")) return kNone;
  last = open - 3;
  if (last > begin && tokens_[last].is(u"NOT")) --last;
  return open >= begin + 3 ? columnStart(last, begin) : kNone;
}

// The SQL of the column reference from first to last.
std::u16string Translator::columnText(std::size_t first, std::size_t last) const {
  std::u16string text;
  for (std::size_t k = first; k <= last; ++k)
    text += tokens_[k].kind == TokenKind::QuotedName ? quote(tokens_[k].text, u'"') : tokens_[k].text;
  return text;
}

// Whether the token ends an operand, so that what follows is an operator or a keyword.
bool Translator::isOperandEnd(std::size_t i) const {
  const Token& t = tokens_[i];
  switch (t.kind) {
    case TokenKind::Symbol:
      return t.is(u")");
    case TokenKind::Word:
      return !isKeyword(t) || t.is(u"END") || t.is(u"NULL");
    default:
      return true;
  }
}

bool Translator::startsOperand(std::size_t i, std::size_t end) const {
  if (i >= end) return false;
  const Token& t = tokens_[i];
  if (t.kind == TokenKind::Symbol) return t.is(u"(");
  if (t.kind == TokenKind::Word) return !isKeyword(t) || t.is(u"CASE") || t.is(u"NULL");
  return true;
}

// The token after the operand that starts at i: a literal, a name (a.b, master..x), a
// function call, a parenthesis or CASE … END.
std::size_t Translator::operandEnd(std::size_t i, std::size_t end) const {
  const Token& t = tokens_[i];
  if (t.is(u"(")) return closingParen(i) + 1;
  if (t.kind == TokenKind::Word && t.is(u"CASE")) {
    int depth = 0;
    for (std::size_t j = i; j < end; ++j) {
      if (tokens_[j].is(u"CASE")) ++depth;
      if (tokens_[j].is(u"END") && --depth == 0) return j + 1;
    }
    throw SAException(kIncorrectSyntax, u"Incorrect syntax: CASE without END.");
  }
  if (t.kind != TokenKind::Word && t.kind != TokenKind::QuotedName) return i + 1;
  std::size_t j = i + 1;
  if (t.kind == TokenKind::Word && j < end && tokens_[j].is(u"(")) return closingParen(j) + 1;
  while (j + 1 < end && (tokens_[j].is(u".") || tokens_[j].is(u"..")) &&
         (tokens_[j + 1].kind == TokenKind::Word || tokens_[j + 1].kind == TokenKind::QuotedName))
    j += 2;
  return j;
}

// An operator, or a sign, starts here: the run of operands and operators goes to the
// server's rules.
bool Translator::startsArithmetic(std::size_t i, std::size_t begin, std::size_t end) const {
  if (i > begin && isOperandEnd(i - 1)) return false;
  const Token& t = tokens_[i];
  if (t.kind == TokenKind::Symbol && isAnyOf(t, {u"-", u"+", u"~"})) return i + 1 < end;
  if (!startsOperand(i, end)) return false;
  const std::size_t after = operandEnd(i, end);
  return after < end && (isAdditive(tokens_[after]) || isMultiplicative(tokens_[after]));
}

// Operators of equal rank go from left to right: + - & | ^ (additive) below * / %.
SqliteStatement Translator::binaryRun(std::size_t& i, std::size_t end, bool additive) {
  SqliteStatement left = additive ? binaryRun(i, end, false) : unary(i, end);
  while (i < end && (additive ? isAdditive(tokens_[i]) : isMultiplicative(tokens_[i]))) {
    const Token& op = tokens_[i++];
    const SqliteStatement right = additive ? binaryRun(i, end, false) : unary(i, end);
    left = call(operatorFunction(op), left, &right);
  }
  return left;
}

SqliteStatement Translator::unary(std::size_t& i, std::size_t end) {
  std::vector<const Token*> signs;
  for (; i < end && tokens_[i].kind == TokenKind::Symbol && isAnyOf(tokens_[i], {u"-", u"+", u"~"}); ++i)
    signs.push_back(&tokens_[i]);
  if (signs.size() > kMaxNesting) throw nestedTooDeeply();
  if (i >= end) throw syntaxErrorNear(tokens_[i - 1]);
  const Token& t = tokens_[i];
  SqliteStatement operand;
  if (!signs.empty() && signs.back()->is(u"-") && t.kind == TokenKind::Number) {
    operand.sql = u"-" + tokens_[i++].text;
    signs.pop_back();
  } else if (!startsOperand(i, end)) {
    throw syntaxErrorNear(t);
  } else if (t.kind == TokenKind::Binary) {
    operand.sql = blobLiteral(tokens_[i++]);
  } else {
    const std::size_t after = operandEnd(i, end);
    operand = translate(i, after);
    i = after;
  }
  for (auto sign = signs.rbegin(); sign != signs.rend(); ++sign)
    if (!(*sign)->is(u"+")) operand = call((*sign)->is(u"-") ? u"kr_neg" : u"kr_bitnot", operand, nullptr);
  return operand;
}

std::size_t Translator::word(std::size_t i, std::size_t end, Emitter& emit, Limits& limits, bool createTable) {
  const Token& t = tokens_[i];
  const Token* next = i + 1 < end ? &tokens_[i + 1] : nullptr;
  auto nextIs = [&](std::size_t ahead, std::u16string_view text) {
    return i + ahead < end && tokens_[i + ahead].is(text);
  };
  if (next && next->is(u"..")) return databaseReference(t, i, emit);
  if (nextIs(1, u".") && i + 3 < end && equalsIgnoreCaseAZ(tokens_[i + 2].text, u"dbo") && nextIs(3, u"."))
    return databaseReference(t, i + 2, emit);
  if (t.is(u"dbo") && nextIs(1, u".")) return i + 1;
  if (nextIs(1, u"(") && (t.is(u"ISNULL") || isOtherTsqlFunction(t))) return functionCall(i, emit);
  if (t.is(u"INSERT") && nextIs(1, u"OR")) throw unsupported(u"INSERT OR, which is SQLite's own syntax");
  if (isSqliteOnly(t)) throw unsupported(u"'" + t.text + u"', which is SQLite's own syntax");
  if (t.is(u"SELECT")) {
    emit.word(t.text);
    if (nextIs(1, u"DISTINCT")) emit.word(tokens_[++i].text);
    if (nextIs(1, u"TOP")) return top(i + 1, end, limits);
    return i;
  }
  if (isAnyOf(t, {u"UPDATE", u"DELETE", u"INSERT"}) && nextIs(1, u"TOP")) throw unsupported(u"TOP in " + t.text);
  if (isAnyOf(t, {u"UNION", u"EXCEPT", u"INTERSECT"}) && limits.back()) throw unsupported(u"TOP in a compound SELECT");
  // These tell rows apart by the columns' own collation, not the default one.
  if ((t.is(u"UNION") && !nextIs(1, u"ALL")) || isAnyOf(t, {u"EXCEPT", u"INTERSECT"}))
    throw unsupported(t.text + u" without ALL");
  // x IN (…) compares under x's collation: the default one, as for every other comparison.
  const bool in = t.is(u"IN") || (t.is(u"NOT") && nextIs(1, u"IN"));
  if (in && !createTable && i > 0 && isOperandEnd(i - 1)) emit.raw(kCollate);
  if (t.is(u"CURRENT_TIMESTAMP")) {
    emit.word(u"kr_getdate()");
    return i;
  }
  if (isAnyOf(t, {u"CLUSTERED", u"NONCLUSTERED"})) return i;
  if (t.is(u"AS") && next && (next->kind == TokenKind::Word || next->kind == TokenKind::QuotedName))
    return alias(i, emit);
  if (t.is(u"WITH") && nextIs(1, u"(")) throw unsupported(u"table hints");
  if (createTable) {
    // The table's own parenthesis is the first one: its elements are column definitions.
    if (limits.size() == 2 && (tokens_[i - 1].is(u"(") || tokens_[i - 1].is(u","))) return column(i, end, emit);
    if (limits.size() == 2 && isAnyOf(t, {u"PRIMARY", u"UNIQUE"}) && i >= 2 && tokens_[i - 2].is(u"CONSTRAINT"))
      return tableKey(i, end, emit);
    if (limits.size() == 1 && t.is(u"ON") && tokens_[i - 1].is(u")")) return i + 1;
  } else if (nextIs(1, u"(") && !isKeyword(t) &&
             !(i > 0 && isAnyOf(tokens_[i - 1], {u"INTO", u"INSERT", u"TABLE", u"REFERENCES", u"FROM", u"JOIN", u".",
                                                 u"..", u"UPDATE"}))) {
    return functionCall(i, emit);
  }
  emit.word(t.text);
  return i;
}

// name(…): a T-SQL function of the same meaning in SQLite, or the server's refusal.
std::size_t Translator::functionCall(std::size_t i, Emitter& emit) {
  const Token& t = tokens_[i];
  if (t.is(u"CAST")) return cast(i, emit);
  if (isAnyOf(t, {u"GETDATE", u"GETUTCDATE", u"SYSDATETIME"})) {
    if (i + 2 >= tokens_.size() || !tokens_[i + 2].is(u")")) throw syntaxErrorNear(tokens_[i + 1]);
    emit.word(t.is(u"GETUTCDATE") ? u"kr_getutcdate()" : u"kr_getdate()");
    return i + 2;
  }
  for (const auto& function : kFunctions)
    if (t.is(function.tsql)) {
      emit.word(function.sqlite);
      if (t.is(u"COUNT") && i + 2 < tokens_.size() && tokens_[i + 2].is(u"DISTINCT")) {
        const std::size_t close = closingParen(i + 1);
        emit.raw(u"(DISTINCT");
        emit.append(translate(i + 3, close, {}, kCollate));
        emit.raw(u")");
        return close;
      }
      if (t.is(u"MAX") || t.is(u"MIN")) {
        // The greatest or least text as the collation sorts it.
        const std::size_t close = closingParen(i + 1);
        emit.raw(u"(");
        emit.append(translate(i + 2, close, u"kr_orderable(", u")" + kCollate));
        emit.raw(u")");
        return close;
      }
      if (t.is(u"UPPER") || t.is(u"LOWER")) {
        // The text result compares under the collation, like the text it came from.
        const std::size_t close = closingParen(i + 1);
        emit.append(translate(i + 1, close + 1));
        emit.raw(kCollate);
        return close;
      }
      return i;
    }
  if (isOtherTsqlFunction(t)) throw unsupported(u"the function " + t.text);
  throw SAException(kUnknownFunction, u"'" + t.text + u"' is not a recognized built-in function name.");
}

// CAST(expression AS type): the conversion that a variable of that type makes.
std::size_t Translator::cast(std::size_t i, Emitter& emit) {
  const std::size_t close = closingParen(i + 1);
  std::size_t as = close;
  int depth = 0;
  for (std::size_t j = i + 2; j < close; ++j) {
    if (tokens_[j].is(u"(")) ++depth;
    if (tokens_[j].is(u")")) --depth;
    if (depth == 0 && tokens_[j].is(u"AS")) as = j;
  }
  if (as == close) throw SAException(kIncorrectSyntax, u"Incorrect syntax near 'CAST': AS and a type are missing.");
  std::size_t typeAt = as + 1;
  const TsqlType type = declaredType(typeAt, 30);
  if (typeAt != close) throw syntaxErrorNear(tokens_[typeAt]);
  // Into text, a decimal would show without its scale.
  const Converting converting{converting_, type.family != TypeFamily::Text};
  emit.append(translate(i + 2, as, u"kr_convert(",
                        u", '" + std::u16string(type.name) + u"', " + fromUtf8(std::to_string(type.length)) + u")"));
  if (type.family == TypeFamily::Text) emit.raw(kCollate);
  return close;
}

// "AS name": a column or table alias, quoted so that it may be any word.
std::size_t Translator::alias(std::size_t i, Emitter& emit) {
  emit.word(tokens_[i].text);
  emit.word(quote(tokens_[i + 1].text, u'"'));
  return i + 1;
}

// TOP n or TOP (expression) after SELECT: remembered as the LIMIT of this SELECT.
std::size_t Translator::top(std::size_t i, std::size_t end, Limits& limits) {
  std::size_t last;
  SqliteStatement limit;
  if (i + 1 < end && tokens_[i + 1].is(u"(")) {
    last = closingParen(i + 1);
    const Converting converting{converting_};  // a row count: 1.5 is the server's error 1060
    limit = call(u"kr_top", translate(i + 2, last), nullptr);
  } else if (i + 1 < end && tokens_[i + 1].kind == TokenKind::Number) {
    last = i + 1;
    if (tokens_[last].text.find_first_not_of(u"0123456789") != std::u16string::npos)
      throw SAException(
          kTopNotInteger,
          u"The number of rows provided for a TOP or FETCH clauses row count parameter must be an integer.");
    limit.sql = tokens_[last].text;
  } else {
    throw SAException(kIncorrectSyntax, u"Incorrect syntax near 'TOP'.");
  }
  if (last + 1 < end && isAnyOf(tokens_[last + 1], {u"PERCENT", u"WITH"}))
    throw unsupported(u"TOP PERCENT or WITH TIES");
  limits.back() = std::move(limit);
  topEnd_ = last;
  return last;
}

void Translator::appendLimit(Limits& limits, Emitter& emit) {
  auto& limit = limits.back();
  if (!limit) return;
  emit.word(u"LIMIT");
  emit.append(*limit);
  limit.reset();
}

// "master..table" or "master.dbo.table": the attached master database.
std::size_t Translator::databaseReference(const Token& database, std::size_t i, Emitter& emit) const {
  if (!equalsIgnoreCaseAZ(database.text, u"master"))
    throw unsupported(u"references to the database '" + database.text + u"'");
  emit.word(masterSchema_);
  emit.out.sql += u'.';
  return i + 1;
}

}  // namespace kr::sqlkit
