// The statements of a batch and its variables.
#include "crt/Utf.h"
#include "crt/WideString.h"
#include "sqlkit/KitErrors.h"
#include "sqlkit/TsqlTranslation.h"

namespace kr::sqlkit {

// Members are initialised in the order the class declares them, and matchParentheses reads
// tokens_, so tokens_ must be declared before closing_. An unterminated string, name or comment
// throws here, before any statement is parsed.
Translator::Translator(std::u16string_view text, std::u16string_view masterSchema)
    : tokens_(tokenize(text)),
      parameters_(parameterNames(text)),
      masterSchema_(masterSchema),
      closing_(matchParentheses()) {}

// Can be used once: the finished script is moved out, together with the variables collected while
// the steps were built.
Script Translator::run() {
  script_.steps = block(false);
  return std::move(script_);
}

// Reads statements until the text ends or, with untilEnd, until the matching END, which it
// consumes. The loop relies on statement either moving pos_ forward or throwing. An END without a
// BEGIN is not caught here and goes to statement, which refuses it.
std::vector<Step> Translator::block(bool untilEnd) {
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
void Translator::statement(std::vector<Step>& steps) {
  const Token& first = tokens_[pos_];
  if (first.is(u"DECLARE")) return declare(steps);
  if (first.is(u"SET")) return set(steps);
  if (first.is(u"IF")) return steps.push_back(ifElse());
  if (first.is(u"BEGIN")) {
    // This must be looked at before the block is opened, or BEGIN TRAN would be read as a block
    // whose first statement is TRAN.
    if (pos_ + 1 < tokens_.size() && isAnyOf(tokens_[pos_ + 1], {u"TRAN", u"TRANSACTION"}))
      throw unsupported(u"transactions in a batch");
    ++pos_;
    // The inner steps are appended to the surrounding list, so a block leaves no step of its own.
    // It opens no scope either: a variable declared inside remains known after END.
    for (auto& step : block(true)) steps.push_back(std::move(step));
    return;
  }
  // Tested ahead of the general CREATE below, because it becomes a step with a name instead of SQL
  // to run.
  if (first.is(u"CREATE") && pos_ + 2 < tokens_.size() && tokens_[pos_ + 1].is(u"DATABASE")) {
    Step step(Step::Kind::CreateDatabase);
    step.name = tokens_[pos_ + 2].text;
    pos_ += 3;
    return steps.push_back(std::move(step));
  }
  if (isAnyOf(first, {u"SELECT", u"INSERT", u"UPDATE", u"DELETE", u"CREATE", u"DROP"})) return select(steps, first);
  throw unsupported(u"the statement beginning with '" + first.text + u"'");
}

// A statement that runs as one SQLite statement; a SELECT that assigns variables becomes
// an Assign step.
void Translator::select(std::vector<Step>& steps, const Token& first) {
  // The search begins behind the opening keyword, which would otherwise end the statement at once.
  // The keyword is passed along because INSERT, CREATE and UPDATE may contain a SELECT or SET of
  // their own.
  const std::size_t end = statementEnd(pos_ + 1, &first);
  std::vector<int> assigned;
  Step step(Step::Kind::Run);
  step.sql = translate(pos_, end, {}, {}, &assigned);
  // Whether a SELECT assigns variables shows only once it is translated, so the kind is corrected
  // afterwards.
  if (!assigned.empty()) {
    step.kind = Step::Kind::Assign;
    step.assigned = std::move(assigned);
  }
  pos_ = end;
  steps.push_back(std::move(step));
}

int textLength(const Token& size, const TsqlType& type) {
  // MAX is expressed as length 0, which is why a written 0 is refused below. Types of fixed length
  // do not accept it.
  if (size.is(u"MAX") && !type.fixedLength) return 0;
  int length = 0;
  // At most four digits are let through, so the sum below cannot overflow. 8000 passes, while
  // 8001, 0 and 1.5 raise error 131.
  const bool digits = size.kind == TokenKind::Number && size.text.size() <= 4 &&
                      size.text.find_first_not_of(u"0123456789") == std::u16string::npos;
  if (digits)
    for (const char16_t c : size.text) length = length * 10 + (c - u'0');
  if (!digits || length < 1 || length > 8000)
    throw SAException(131, u"The size (" + size.text + u") given to the type '" + std::u16string(type.name) +
                               u"' exceeds the maximum allowed (8000).");
  return length;
}

// The type after a variable's name: a name, with (length), (max) or (precision, scale).
TsqlType Translator::declaredType(std::size_t& i, int defaultLength) {
  // The index i is the caller's and is moved behind the type, including its parentheses.
  if (i >= tokens_.size() || tokens_[i].kind != TokenKind::Word)
    throw SAException(kIncorrectSyntax, u"Incorrect syntax: a variable without a type.");
  const Token& name = tokens_[i++];
  if (isAnyOf(name, {u"TABLE", u"CURSOR"})) throw unsupported(u"this kind of DECLARE");
  auto type = tsqlType(name.text);
  if (!type) throw SAException(2715, u"Cannot find data type " + name.text + u".");
  if (type->family == TypeFamily::Exact || type->family == TypeFamily::Binary)
    throw unsupported(u"variables of, and conversions into, the type '" + name.text + u"'");
  // A text type written without a length takes the one its caller asks for, which is 1 in a
  // DECLARE. A length in parentheses replaces it below.
  if (type->family == TypeFamily::Text && type->length == 1) type->length = defaultLength;
  if (i < tokens_.size() && tokens_[i].is(u"(")) {
    const std::size_t close = closingParen(i);
    // Exactly one token may stand between the parentheses, so (20) and (MAX) pass and (10, 2) is
    // refused.
    if (close != i + 2 || type->family != TypeFamily::Text || type->name == u"sysname")
      throw unsupported(u"the type " + name.text + u" with these arguments");
    type->length = textLength(tokens_[i + 1], *type);
    i = close + 1;
  }
  return *type;
}

// SELECT kr_convert(expression, type, length): a value as the variable of that type keeps it.
SqliteStatement Translator::converted(std::size_t begin, std::size_t end, const TsqlType& type) {
  // For nvarchar(20) the suffix reads , 'nvarchar', 20) and closes the call opened in the prefix.
  // convertTo takes the name and the length from there.
  const std::u16string suffix =
      u", '" + std::u16string(type.name) + u"', " + fromUtf8(std::to_string(type.length)) + u")";
  // Into text, a decimal would show without its scale.
  const Converting converting{converting_, type.family != TypeFamily::Text};
  return translate(begin, end, u"SELECT kr_convert(", suffix);
}

void Translator::declare(std::vector<Step>& steps) {
  ++pos_;
  for (;;) {
    if (pos_ >= tokens_.size() || tokens_[pos_].kind != TokenKind::Variable)
      throw SAException(kIncorrectSyntax, u"Incorrect syntax: DECLARE names no variable.");
    const std::u16string& name = tokens_[pos_++].text;
    if (pos_ < tokens_.size() && tokens_[pos_].is(u"AS")) ++pos_;
    const TsqlType type = declaredType(pos_, 1);
    Step step(Step::Kind::Declare);
    // Registered before its value is translated, so the step can refer to the variable by index.
    step.variable = newVariable(name, type);
    if (pos_ < tokens_.size() && tokens_[pos_].is(u"=")) {
      // The value ends at a comma outside parentheses: in "@a int = f(1, 2), @b int" the comma
      // between 1 and 2 is passed over. Each variable gets its own step in written order, so a
      // later value can use an earlier variable.
      const std::size_t end = statementEnd(pos_ + 1, nullptr, true);
      step.sql = converted(pos_ + 1, end, type);
      step.hasValue = true;
      pos_ = end;
    }
    steps.push_back(std::move(step));
    if (pos_ >= tokens_.size() || !tokens_[pos_].is(u",")) return;
    ++pos_;
  }
}

void Translator::set(std::vector<Step>& steps) {
  ++pos_;
  if (pos_ < tokens_.size() && tokens_[pos_].is(u"NOCOUNT")) {
    // The setting is checked and then dropped without a step.
    if (pos_ + 1 >= tokens_.size() || !isAnyOf(tokens_[pos_ + 1], {u"ON", u"OFF"}))
      throw SAException(kIncorrectSyntax, u"Incorrect syntax near 'NOCOUNT'.");
    pos_ += 2;
    return;
  }
  if (pos_ + 1 >= tokens_.size() || tokens_[pos_].kind != TokenKind::Variable || !tokens_[pos_ + 1].is(u"="))
    throw unsupported(u"this SET statement");
  Step step(Step::Kind::Set);
  step.variable = variable(tokens_[pos_].text);
  // With no opening keyword given, a bare SELECT ends the expression, so a subquery has to stand
  // in parentheses.
  const std::size_t end = statementEnd(pos_ + 2, nullptr);
  // The assigned value takes the type from the declaration, which newVariable stored under the
  // same index.
  step.sql = converted(pos_ + 2, end, script_.variableTypes[static_cast<std::size_t>(step.variable)]);
  pos_ = end;
  steps.push_back(std::move(step));
}

Step Translator::ifElse() {
  Step step(Step::Kind::If);
  // The condition has no closing mark of its own: it runs up to the keyword of the statement that
  // follows.
  const std::size_t end = statementEnd(pos_ + 1, nullptr);
  if (end == pos_ + 1) throw SAException(kIncorrectSyntax, u"Incorrect syntax: IF without a condition.");
  // The CASE turns a condition that is NULL into 0, so an unknown result takes the ELSE branch
  // like a false one.
  step.sql = translate(pos_ + 1, end, u"SELECT CASE WHEN (", u") THEN 1 ELSE 0 END");
  pos_ = end;
  if (pos_ >= tokens_.size() || tokens_[pos_].is(u"ELSE"))
    throw SAException(kIncorrectSyntax, u"Incorrect syntax: IF without a statement.");
  // A branch is one statement but may add several steps, as a BEGIN block does, or none. With
  // nested IFs the inner one reads first and so takes the nearest ELSE.
  statement(step.thenSteps);
  while (pos_ < tokens_.size() && tokens_[pos_].is(u";")) ++pos_;
  // The loop before this lets an ELSE follow a semicolon. If there is none, the skipped semicolons
  // are no loss, since block ignores them too.
  if (pos_ < tokens_.size() && tokens_[pos_].is(u"ELSE")) {
    ++pos_;
    if (pos_ >= tokens_.size()) throw SAException(kIncorrectSyntax, u"Incorrect syntax: ELSE without a statement.");
    statement(step.elseSteps);
  }
  return step;
}

// The index must be that of a "(", as any other token is marked unclosed as well.
std::size_t Translator::closingParen(std::size_t open) const {
  const std::size_t close = closing_[open];
  if (close == kUnclosed) throw SAException(kIncorrectSyntax, u"Incorrect syntax: a parenthesis is not closed.");
  return close;
}

// Where each "(" closes, found once for the whole text.
std::vector<std::size_t> Translator::matchParentheses() const {
  std::vector<std::size_t> closing(tokens_.size(), kUnclosed);
  // A stack of the parentheses still open: in the tokens ( a ( b ) c ) the one at 2 closes at 4
  // and the one at 0 at 6. A ")" without a partner is passed over here and raises its error in
  // statementEnd.
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < tokens_.size(); ++i) {
    if (tokens_[i].is(u"(")) open.push_back(i);
    if (tokens_[i].is(u")") && !open.empty()) {
      closing[open.back()] = i;
      open.pop_back();
    }
  }
  return closing;
}

// The index of the first token after the statement (first names its opening keyword) or,
// with first null, after the expression that starts at start.
std::size_t Translator::statementEnd(std::size_t start, const Token* first, bool stopAtComma) const {
  // T-SQL needs no semicolon between statements, so the end is found from keywords that can only
  // begin the next one. Words inside parentheses do not count, and neither do the ELSE and END of
  // a CASE.
  int depth = 0;
  int caseDepth = 0;
  bool seenSelect = false;
  bool seenSet = false;
  for (std::size_t i = start; i < tokens_.size(); ++i) {
    const Token& t = tokens_[i];
    if (t.is(u"(")) ++depth;
    if (t.is(u")") && --depth < 0) throw SAException(kIncorrectSyntax, u"Incorrect syntax near ')'.");
    if (depth > 0 || t.kind != TokenKind::Word) {
      // Tokens that are not words can end the statement only as a semicolon or, when asked for, a
      // comma outside parentheses.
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
      // ON DELETE and ON UPDATE belong to a constraint and do not open a statement.
      if (previous && previous->is(u"ON")) continue;
      return i;
    }
    if (t.is(u"SELECT")) {
      // The first SELECT of an INSERT or a CREATE belongs to it, as does one after UNION, ALL,
      // EXCEPT or INTERSECT. So "SELECT 1 UNION ALL SELECT 2" stays whole and "SELECT 1 SELECT 2"
      // ends before the second SELECT.
      const bool continues = (first && (first->is(u"INSERT") || first->is(u"CREATE")) && !seenSelect) ||
                             (previous && isAnyOf(*previous, {u"UNION", u"ALL", u"EXCEPT", u"INTERSECT"}));
      seenSelect = true;
      if (!continues) return i;
    }
    if (t.is(u"SET")) {
      // An UPDATE owns its first SET only: in "UPDATE t SET a = 1 SET @b = 2" the second begins a
      // new statement.
      if (first && first->is(u"UPDATE") && !seenSet) {
        seenSet = true;
        continue;
      }
      return i;
    }
  }
  return tokens_.size();
}

int Translator::newVariable(const std::u16string& name, const TsqlType& type) {
  for (const auto& known : script_.variables)
    if (equalsIgnoreCaseAZ(known, name))
      throw SAException(134, u"The variable name '@" + name + u"' has already been declared.");
  // Names and types are parallel lists, so both must grow together. The index returned is what the
  // steps carry.
  script_.variables.push_back(name);
  script_.variableTypes.push_back(type);
  return static_cast<int>(script_.variables.size()) - 1;
}

int Translator::variable(const std::u16string& name) const {
  // The lexer leaves one "@" in front of names written with two, so such a name is refused as a
  // system variable instead of being reported as undeclared.
  if (!name.empty() && name[0] == u'@') throw unsupported(u"the system variable @" + name);
  for (std::size_t i = 0; i < script_.variables.size(); ++i)
    if (equalsIgnoreCaseAZ(script_.variables[i], name)) return static_cast<int>(i);
  throw SAException(kMustDeclareVariable, u"Must declare the scalar variable \"@" + name + u"\".");
}

int Translator::parameter(const std::u16string& name) const {
  // Compared without regard to case, as parameterNames did when it merged spellings, so each
  // spelling finds the one entry.
  for (std::size_t i = 0; i < parameters_.size(); ++i)
    if (equalsIgnoreCaseAZ(parameters_[i], name)) return static_cast<int>(i);
  return -1;  // not reached: every parameter of the text is in the list
}

}  // namespace kr::sqlkit
