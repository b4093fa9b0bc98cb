#include "sqlkit/TsqlTranslator.h"

#include <optional>

#include "crt/Utf.h"
#include "crt/WideString.h"
#include "sqlkit/KitErrors.h"

namespace kr::sqlkit {

namespace {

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

// The SQLite type of a T-SQL column type, and whether it holds text.
struct ColumnType {
  std::u16string_view sqlite;
  bool text;
};

std::optional<ColumnType> mapColumnType(const std::u16string& name) {
  static const std::pair<std::u16string_view, ColumnType> kTypes[] = {
      {u"int", {u"INTEGER", false}},
      {u"integer", {u"INTEGER", false}},
      {u"bigint", {u"INTEGER", false}},
      {u"smallint", {u"INTEGER", false}},
      {u"tinyint", {u"INTEGER", false}},
      {u"bit", {u"INTEGER", false}},
      {u"varchar", {u"TEXT", true}},
      {u"nvarchar", {u"TEXT", true}},
      {u"char", {u"TEXT", true}},
      {u"nchar", {u"TEXT", true}},
      {u"text", {u"TEXT", true}},
      {u"ntext", {u"TEXT", true}},
      {u"sysname", {u"TEXT", true}},
      {u"uniqueidentifier", {u"TEXT", true}},
      {u"datetime", {u"DATETIME", false}},
      {u"datetime2", {u"DATETIME", false}},
      {u"smalldatetime", {u"DATETIME", false}},
      {u"date", {u"DATETIME", false}},
      {u"float", {u"REAL", false}},
      {u"real", {u"REAL", false}},
      {u"decimal", {u"NUMERIC", false}},
      {u"numeric", {u"NUMERIC", false}},
      {u"money", {u"NUMERIC", false}},
      {u"varbinary", {u"BLOB", false}},
      {u"binary", {u"BLOB", false}},
      {u"image", {u"BLOB", false}},
  };
  for (const auto& [tsql, type] : kTypes)
    if (equalsIgnoreCaseAZ(name, tsql)) return type;
  return std::nullopt;
}

class Translator {
 public:
  Translator(std::u16string_view text, std::u16string_view masterSchema)
      : tokens_(tokenize(text)), parameters_(parameterNames(text)), masterSchema_(masterSchema) {}

  Script run() {
    script_.steps = block(false);
    return std::move(script_);
  }

 private:
  // ---- statements of the batch ----

  std::vector<Step> block(bool untilEnd) {
    std::vector<Step> steps;
    for (;;) {
      while (pos_ < tokens_.size() && tokens_[pos_].is(u";")) ++pos_;
      if (pos_ >= tokens_.size()) {
        if (untilEnd) throw SAException(kIncorrectSyntax, u"Incorrect syntax: BEGIN without END.");
        return steps;
      }
      if (untilEnd && tokens_[pos_].is(u"END")) {
        ++pos_;
        return steps;
      }
      statement(steps);
    }
  }

  // Parses one statement at pos_ and appends its steps.
  void statement(std::vector<Step>& steps) {
    const Token& first = tokens_[pos_];
    if (first.is(u"DECLARE")) return declare(steps);
    if (first.is(u"SET")) return set(steps);
    if (first.is(u"IF")) return steps.push_back(ifElse());
    if (first.is(u"BEGIN")) {
      if (pos_ + 1 < tokens_.size() && isAnyOf(tokens_[pos_ + 1], {u"TRAN", u"TRANSACTION"}))
        throw unsupported(u"transactions in a batch");
      ++pos_;
      for (auto& step : block(true)) steps.push_back(std::move(step));
      return;
    }
    if (first.is(u"CREATE") && pos_ + 2 < tokens_.size() && tokens_[pos_ + 1].is(u"DATABASE")) {
      Step step(Step::Kind::CreateDatabase);
      step.name = tokens_[pos_ + 2].text;
      pos_ += 3;
      return steps.push_back(std::move(step));
    }
    if (isAnyOf(first, {u"SELECT", u"INSERT", u"UPDATE", u"DELETE", u"CREATE", u"DROP"})) {
      const std::size_t end = statementEnd(pos_ + 1, &first);
      Step step(Step::Kind::Run);
      step.sql = translate(pos_, end);
      pos_ = end;
      return steps.push_back(std::move(step));
    }
    throw unsupported(u"the statement beginning with '" + first.text + u"'");
  }

  void declare(std::vector<Step>& steps) {
    ++pos_;
    for (;;) {
      if (pos_ >= tokens_.size() || tokens_[pos_].kind != TokenKind::Variable)
        throw SAException(kIncorrectSyntax, u"Incorrect syntax: DECLARE names no variable.");
      Step step(Step::Kind::Declare);
      step.variable = newVariable(tokens_[pos_++].text);
      if (pos_ >= tokens_.size() || tokens_[pos_].kind != TokenKind::Word || tokens_[pos_].is(u"TABLE") ||
          tokens_[pos_].is(u"CURSOR"))
        throw unsupported(u"this kind of DECLARE");
      ++pos_;
      if (pos_ < tokens_.size() && tokens_[pos_].is(u"(")) pos_ = closingParen(pos_) + 1;
      if (pos_ < tokens_.size() && tokens_[pos_].is(u"=")) {
        const std::size_t end = statementEnd(pos_ + 1, nullptr, true);
        step.sql = translate(pos_ + 1, end, u"SELECT ");
        step.hasValue = true;
        pos_ = end;
      }
      steps.push_back(std::move(step));
      if (pos_ >= tokens_.size() || !tokens_[pos_].is(u",")) return;
      ++pos_;
    }
  }

  void set(std::vector<Step>& steps) {
    ++pos_;
    if (pos_ < tokens_.size() && tokens_[pos_].is(u"NOCOUNT")) {
      pos_ += 2;
      return;
    }
    if (pos_ + 1 >= tokens_.size() || tokens_[pos_].kind != TokenKind::Variable || !tokens_[pos_ + 1].is(u"="))
      throw unsupported(u"this SET statement");
    Step step(Step::Kind::Set);
    step.variable = variable(tokens_[pos_].text);
    const std::size_t end = statementEnd(pos_ + 2, nullptr);
    step.sql = translate(pos_ + 2, end, u"SELECT ");
    pos_ = end;
    steps.push_back(std::move(step));
  }

  Step ifElse() {
    Step step(Step::Kind::If);
    const std::size_t end = statementEnd(pos_ + 1, nullptr);
    if (end == pos_ + 1) throw SAException(kIncorrectSyntax, u"Incorrect syntax: IF without a condition.");
    step.sql = translate(pos_ + 1, end, u"SELECT CASE WHEN (", u") THEN 1 ELSE 0 END");
    pos_ = end;
    if (pos_ >= tokens_.size() || tokens_[pos_].is(u"ELSE"))
      throw SAException(kIncorrectSyntax, u"Incorrect syntax: IF without a statement.");
    statement(step.thenSteps);
    while (pos_ < tokens_.size() && tokens_[pos_].is(u";")) ++pos_;
    if (pos_ < tokens_.size() && tokens_[pos_].is(u"ELSE")) {
      ++pos_;
      if (pos_ >= tokens_.size()) throw SAException(kIncorrectSyntax, u"Incorrect syntax: ELSE without a statement.");
      statement(step.elseSteps);
    }
    return step;
  }

  // ---- where a statement or an expression ends ----

  std::size_t closingParen(std::size_t open) const {
    int depth = 0;
    for (std::size_t i = open; i < tokens_.size(); ++i) {
      if (tokens_[i].is(u"(")) ++depth;
      if (tokens_[i].is(u")") && --depth == 0) return i;
    }
    throw SAException(kIncorrectSyntax, u"Incorrect syntax: a parenthesis is not closed.");
  }

  // The index of the first token after the statement (first names its opening keyword) or,
  // with first null, after the expression that starts at start.
  std::size_t statementEnd(std::size_t start, const Token* first, bool stopAtComma = false) const {
    int depth = 0;
    int caseDepth = 0;
    bool seenSelect = false;
    bool seenSet = false;
    for (std::size_t i = start; i < tokens_.size(); ++i) {
      const Token& t = tokens_[i];
      if (t.is(u"(")) ++depth;
      if (t.is(u")") && --depth < 0) throw SAException(kIncorrectSyntax, u"Incorrect syntax near ')'.");
      if (depth > 0 || t.kind != TokenKind::Word) {
        if (depth == 0 && (t.is(u";") || (stopAtComma && t.is(u",")))) return i;
        continue;
      }
      const Token* previous = i > start ? &tokens_[i - 1] : nullptr;
      if (t.is(u"CASE")) ++caseDepth;
      if (caseDepth > 0 && isAnyOf(t, {u"ELSE", u"END"})) {
        if (t.is(u"END")) --caseDepth;
        continue;
      }
      if (isAnyOf(t, {u"IF", u"ELSE", u"DECLARE", u"BEGIN", u"END", u"CREATE", u"DROP", u"ALTER", u"EXEC", u"EXECUTE",
                      u"PRINT", u"RETURN", u"WHILE"}))
        return i;
      if (isAnyOf(t, {u"INSERT", u"UPDATE", u"DELETE"})) {
        if (previous && previous->is(u"ON")) continue;
        return i;
      }
      if (t.is(u"SELECT")) {
        const bool continues = (first && (first->is(u"INSERT") || first->is(u"CREATE")) && !seenSelect) ||
                               (previous && isAnyOf(*previous, {u"UNION", u"ALL", u"EXCEPT", u"INTERSECT"}));
        seenSelect = true;
        if (!continues) return i;
      }
      if (t.is(u"SET")) {
        if (first && first->is(u"UPDATE") && !seenSet) {
          seenSet = true;
          continue;
        }
        return i;
      }
    }
    return tokens_.size();
  }

  // ---- one statement into SQLite ----

  int newVariable(const std::u16string& name) {
    for (const auto& known : script_.variables)
      if (equalsIgnoreCaseAZ(known, name))
        throw SAException(134, u"The variable name '@" + name + u"' has already been declared.");
    script_.variables.push_back(name);
    return static_cast<int>(script_.variables.size()) - 1;
  }

  int variable(const std::u16string& name) const {
    if (!name.empty() && name[0] == u'@') throw unsupported(u"the system variable @" + name);
    for (std::size_t i = 0; i < script_.variables.size(); ++i)
      if (equalsIgnoreCaseAZ(script_.variables[i], name)) return static_cast<int>(i);
    throw SAException(kMustDeclareVariable, u"Must declare the scalar variable \"@" + name + u"\".");
  }

  int parameter(const std::u16string& name) const {
    for (std::size_t i = 0; i < parameters_.size(); ++i)
      if (equalsIgnoreCaseAZ(parameters_[i], name)) return static_cast<int>(i);
    return -1;  // not reached: every parameter of the text is in the list
  }

  struct Emitter {
    SqliteStatement out;
    void word(std::u16string_view text) {
      if (!out.sql.empty() && out.sql.back() != u'(' && text != u")" && text != u"," && text != u"." && text != u"(" &&
          out.sql.back() != u'.')
        out.sql += u' ';
      out.sql += text;
    }
    void bind(Binding::Source source, int index, bool collate) {
      out.bindings.push_back({source, index});
      word(u"?" + fromUtf8(std::to_string(out.bindings.size())));
      if (collate) out.sql += u" COLLATE NOCASE";
    }
  };

  SqliteStatement translate(std::size_t begin, std::size_t end, std::u16string_view prefix = {},
                            std::u16string_view suffix = {}) {
    Emitter emit;
    emit.out.sql = prefix;
    const bool createTable = end - begin > 2 && tokens_[begin].is(u"CREATE") && tokens_[begin + 1].is(u"TABLE");
    const bool selectStatement = tokens_[begin].is(u"SELECT");
    // Per open parenthesis (index 0: the statement), the LIMIT that a TOP asked for.
    std::vector<std::optional<SqliteStatement>> limits(1);
    for (std::size_t i = begin; i < end; ++i) {
      const Token& t = tokens_[i];
      const Token* next = i + 1 < end ? &tokens_[i + 1] : nullptr;
      switch (t.kind) {
        case TokenKind::Parameter:
          emit.bind(Binding::Source::Parameter, parameter(t.text), !createTable);
          break;
        case TokenKind::Variable:
          if (selectStatement && next && next->is(u"=") && i > begin &&
              isAnyOf(tokens_[i - 1], {u"SELECT", u",", u"DISTINCT"}))
            throw unsupported(u"assigning variables in a SELECT");
          emit.bind(Binding::Source::Variable, variable(t.text), !createTable);
          break;
        case TokenKind::String:
          emit.word(quote(t.text, u'\''));
          if (!createTable) emit.out.sql += u" COLLATE NOCASE";
          break;
        case TokenKind::QuotedName:
          if (next && next->is(u"..")) {
            i = databaseReference(t, i, emit);
          } else if (equalsIgnoreCaseAZ(t.text, u"dbo") && next && next->is(u".")) {
            ++i;
          } else {
            emit.word(quote(t.text, u'"'));
          }
          break;
        case TokenKind::Number:
          emit.word(t.text);
          break;
        case TokenKind::Symbol:
          if (t.is(u"(")) {
            limits.emplace_back();
          } else if (t.is(u")")) {
            appendLimit(limits, emit);
            limits.pop_back();
          } else if (t.is(u"+")) {
            emit.word(plus(i, begin, end));
            break;
          } else if (t.is(u"{") || t.is(u"}") || t.is(u"..")) {
            throw unsupported(u"the symbol '" + t.text + u"'");
          }
          emit.word(t.text);
          break;
        case TokenKind::Word:
          i = word(i, end, emit, limits, createTable);
          break;
      }
    }
    if (limits.size() != 1) throw SAException(kIncorrectSyntax, u"Incorrect syntax: a parenthesis is not closed.");
    appendLimit(limits, emit);
    emit.out.sql += suffix;
    return std::move(emit.out);
  }

  // T-SQL's "+" joins texts and adds numbers; SQLite's only adds. Beside a text literal it
  // joins, beside a number it adds, as a sign it stays; between two columns or
  // parameters, whose types only the server knows, it is refused.
  std::u16string_view plus(std::size_t i, std::size_t begin, std::size_t end) const {
    const Token* before = i > begin ? &tokens_[i - 1] : nullptr;
    const Token* after = i + 1 < end ? &tokens_[i + 1] : nullptr;
    const bool sign = !before || (before->kind == TokenKind::Symbol && !before->is(u")")) ||
                      isAnyOf(*before, {u"SELECT", u"WHERE", u"AND", u"OR", u"NOT", u"THEN", u"ELSE", u"WHEN", u"CASE",
                                        u"BETWEEN", u"TOP", u"LIKE", u"IS", u"IN", u"RETURN"});
    if (sign) return u"+";
    auto is = [](const Token* token, TokenKind kind) { return token && token->kind == kind; };
    if (is(before, TokenKind::String) || is(after, TokenKind::String)) return u"||";
    if (is(before, TokenKind::Number) || is(after, TokenKind::Number)) return u"+";
    throw unsupported(u"'+' between two values of types it cannot know");
  }

  void appendLimit(std::vector<std::optional<SqliteStatement>>& limits, Emitter& emit) {
    auto& limit = limits.back();
    if (!limit) return;
    emit.word(u"LIMIT");
    emit.out.sql += u' ';
    emit.out.sql += limit->sql;
    for (const auto& binding : limit->bindings) emit.out.bindings.push_back(binding);
    limit.reset();
  }

  // "master..table" or "master.dbo.table": the attached master database.
  std::size_t databaseReference(const Token& database, std::size_t i, Emitter& emit) const {
    if (!equalsIgnoreCaseAZ(database.text, u"master"))
      throw unsupported(u"references to the database '" + database.text + u"'");
    emit.word(masterSchema_);
    emit.out.sql += u'.';
    return i + 1;
  }

  std::size_t word(std::size_t i, std::size_t end, Emitter& emit, std::vector<std::optional<SqliteStatement>>& limits,
                   bool createTable) {
    const Token& t = tokens_[i];
    const Token* next = i + 1 < end ? &tokens_[i + 1] : nullptr;
    auto nextIs = [&](std::size_t ahead, std::u16string_view text) {
      return i + ahead < end && tokens_[i + ahead].is(text);
    };
    if (next && next->is(u"..")) return databaseReference(t, i, emit);
    if (nextIs(1, u".") && i + 3 < end && equalsIgnoreCaseAZ(tokens_[i + 2].text, u"dbo") && nextIs(3, u"."))
      return databaseReference(t, i + 2, emit);
    if (t.is(u"dbo") && nextIs(1, u".")) return i + 1;
    if (t.is(u"SELECT")) {
      emit.word(t.text);
      if (nextIs(1, u"DISTINCT")) emit.word(tokens_[++i].text);
      if (nextIs(1, u"TOP")) return top(i + 1, end, limits);
      return i;
    }
    if (isAnyOf(t, {u"UPDATE", u"DELETE", u"INSERT"}) && nextIs(1, u"TOP")) throw unsupported(u"TOP in " + t.text);
    if (isAnyOf(t, {u"UNION", u"EXCEPT", u"INTERSECT"}) && limits.back())
      throw unsupported(u"TOP in a compound SELECT");
    if (isAnyOf(t, {u"GETDATE", u"GETUTCDATE", u"SYSDATETIME"}) && nextIs(1, u"(") && nextIs(2, u")")) {
      emit.word(t.is(u"GETUTCDATE") ? u"kr_getutcdate()" : u"kr_getdate()");
      return i + 2;
    }
    if (t.is(u"CURRENT_TIMESTAMP")) {
      emit.word(u"kr_getdate()");
      return i;
    }
    if (t.is(u"ISNULL") && nextIs(1, u"(")) {
      emit.word(u"ifnull");
      return i;
    }
    if (isAnyOf(t, {u"CLUSTERED", u"NONCLUSTERED"})) return i;
    if (t.is(u"AS") && next && next->kind == TokenKind::Word) return alias(i, end, emit);
    if (t.is(u"WITH") && nextIs(1, u"(")) throw unsupported(u"table hints");
    // The table's own parenthesis is the first one: its elements are column definitions.
    const bool atTableLevel = createTable && limits.size() == 2;
    if (atTableLevel && (tokens_[i - 1].is(u"(") || tokens_[i - 1].is(u","))) return column(i, end, emit);
    if (createTable && limits.size() == 1 && t.is(u"ON") && tokens_[i - 1].is(u")")) return i + 1;
    emit.word(t.text);
    return i;
  }

  // "AS name": a column alias, quoted so that it may be any word; "AS type" in a CAST.
  std::size_t alias(std::size_t i, std::size_t end, Emitter& emit) {
    emit.word(tokens_[i].text);
    const Token& name = tokens_[i + 1];
    const bool isType = i + 2 < end && (tokens_[i + 2].is(u"(") || tokens_[i + 2].is(u")"));
    if (!isType) {
      emit.word(quote(name.text, u'"'));
      return i + 1;
    }
    const auto type = mapColumnType(name.text);
    if (!type || type->sqlite == u"DATETIME") throw unsupported(u"CAST to the type '" + name.text + u"'");
    emit.word(type->sqlite);
    return tokens_[i + 2].is(u"(") ? closingParen(i + 2) : i + 1;
  }

  // TOP n or TOP (expression) after SELECT: remembered as the LIMIT of this SELECT.
  std::size_t top(std::size_t i, std::size_t end, std::vector<std::optional<SqliteStatement>>& limits) {
    std::size_t last;
    SqliteStatement limit;
    if (i + 1 < end && tokens_[i + 1].is(u"(")) {
      last = closingParen(i + 1);
      limit = translate(i + 2, last);
    } else if (i + 1 < end && tokens_[i + 1].kind == TokenKind::Number) {
      last = i + 1;
      limit.sql = tokens_[last].text;
    } else {
      throw SAException(kIncorrectSyntax, u"Incorrect syntax near 'TOP'.");
    }
    if (last + 1 < end && isAnyOf(tokens_[last + 1], {u"PERCENT", u"WITH"}))
      throw unsupported(u"TOP PERCENT or WITH TIES");
    limits.back() = std::move(limit);
    return last;
  }

  // ---- CREATE TABLE column definitions ----

  std::size_t column(std::size_t i, std::size_t end, Emitter& emit) {
    const Token& name = tokens_[i];
    if (isAnyOf(name, {u"CONSTRAINT", u"PRIMARY", u"UNIQUE", u"FOREIGN", u"CHECK"})) {
      emit.word(name.text);
      return i;
    }
    emit.word(quote(name.text, u'"'));
    if (i + 1 >= end || tokens_[i + 1].kind != TokenKind::Word)
      throw SAException(kIncorrectSyntax, u"Incorrect syntax: a column without a type.");
    const auto type = mapColumnType(tokens_[i + 1].text);
    if (!type) throw unsupported(u"the column type '" + tokens_[i + 1].text + u"'");
    std::size_t j = i + 2;
    if (j < end && tokens_[j].is(u"(")) j = closingParen(j) + 1;
    // The column's constraints run to the "," or ")" at the table's level.
    std::size_t stop = j;
    for (int depth = 0; stop < end; ++stop) {
      if (tokens_[stop].is(u"(")) ++depth;
      if (tokens_[stop].is(u")") && depth-- == 0) break;
      if (tokens_[stop].is(u",") && depth == 0) break;
    }
    bool identity = false;
    bool primaryKey = false;
    for (std::size_t k = j; k < stop; ++k) {
      identity = identity || tokens_[k].is(u"IDENTITY");
      primaryKey = primaryKey || tokens_[k].is(u"PRIMARY");
    }
    if (identity && !primaryKey) throw unsupported(u"an IDENTITY column that is not the PRIMARY KEY");
    if (identity) {
      emit.word(u"INTEGER PRIMARY KEY AUTOINCREMENT");
    } else {
      emit.word(type->sqlite);
      if (type->text) emit.word(u"COLLATE NOCASE");
    }
    for (std::size_t k = j; k < stop; ++k) {
      const Token& t = tokens_[k];
      if (identity && t.is(u"IDENTITY")) {
        if (k + 1 < stop && tokens_[k + 1].is(u"(")) k = closingParen(k + 1);
      } else if (identity && t.is(u"PRIMARY")) {
        ++k;  // KEY
      } else if (!isAnyOf(t, {u"CLUSTERED", u"NONCLUSTERED"})) {
        emitPlain(k, emit);
      }
    }
    return stop - 1;
  }

  void emitPlain(std::size_t k, Emitter& emit) {
    const Token& t = tokens_[k];
    if (t.kind == TokenKind::String)
      emit.word(quote(t.text, u'\''));
    else if (t.kind == TokenKind::QuotedName)
      emit.word(quote(t.text, u'"'));
    else if (t.kind == TokenKind::Parameter || t.kind == TokenKind::Variable)
      throw unsupported(u"parameters in a table definition");
    else if (isAnyOf(t, {u"GETDATE", u"GETUTCDATE"}) && k + 2 < tokens_.size() && tokens_[k + 2].is(u")"))
      emit.word(t.is(u"GETUTCDATE") ? u"kr_getutcdate" : u"kr_getdate");
    else
      emit.word(t.text);
  }

  std::vector<Token> tokens_;
  std::vector<std::u16string> parameters_;
  std::u16string masterSchema_;
  std::size_t pos_ = 0;
  Script script_;
};

}  // namespace

SAException unsupported(const std::u16string& what) {
  return SAException(kIncorrectSyntax, u"The embedded SQL Server instance does not run " + what + u".");
}

Script translateBatch(std::u16string_view text, std::u16string_view masterSchema) {
  return Translator(text, masterSchema).run();
}

}  // namespace kr::sqlkit
