// The column definitions of CREATE TABLE.
#include "crt/Utf.h"
#include "crt/WideString.h"
#include "sqlkit/KitErrors.h"
#include "sqlkit/TsqlCollation.h"
#include "sqlkit/TsqlTableChecks.h"
#include "sqlkit/TsqlTranslation.h"

namespace kr::sqlkit {

namespace {
const std::u16string kKeyCollate = u" COLLATE " + fromUtf8(kTsqlCollation);
}  // namespace

// Translates one entry of the table's list, starting at token i, and returns the index of the last
// token it used, so the caller goes on with the one after it.
std::size_t Translator::column(std::size_t i, std::size_t end, Emitter& emit) {
  const Token& name = tokens_[i];
  if (isAnyOf(name, {u"PRIMARY", u"UNIQUE"})) return tableKey(i, end, emit);
  // Just the leading word is written here; returning i leaves the rest of the constraint to the
  // caller.
  if (isAnyOf(name, {u"CONSTRAINT", u"FOREIGN", u"CHECK"})) {
    emit.word(name.text);
    return i;
  }
  emit.word(quote(name.text, u'"'));
  if (i + 1 >= end || tokens_[i + 1].kind != TokenKind::Word)
    throw SAException(kIncorrectSyntax, u"Incorrect syntax: a column without a type.");
  // The type is a copy, so the declared length can be set on it below.
  auto type = tsqlType(tokens_[i + 1].text);
  if (!type) throw unsupported(u"the column type '" + tokens_[i + 1].text + u"'");
  if (type->fixedLength) throw unsupported(u"fixed-length text columns (" + tokens_[i + 1].text + u")");
  std::size_t j = i + 2;
  if (j < end && tokens_[j].is(u"(")) {
    const std::size_t close = closingParen(j);
    // A text size must be a single token: in nvarchar(50) the ")" stands two after the "(". For
    // other types, such as decimal(10,2), the parentheses are skipped and their content is not
    // kept.
    if (type->family == TypeFamily::Text && type->name != u"sysname") {
      if (close != j + 2) throw syntaxErrorNear(tokens_[j]);
      type->length = textLength(tokens_[j + 1], *type);
    }
    j = close + 1;
  }
  // The column's constraints run to the "," or ")" at the table's level.
  std::size_t stop = j;
  for (int depth = 0; stop < end; ++stop) {
    if (tokens_[stop].is(u"(")) ++depth;
    // In DEFAULT (GETDATE()), the inner ")" brings depth from 2 to 1 and the outer one to 0, so
    // the scan stops at the comma. A ")" met at depth 0 closes the table's list.
    if (tokens_[stop].is(u")") && depth-- == 0) break;
    if (tokens_[stop].is(u",") && depth == 0) break;
  }
  bool identity = false;
  bool primaryKey = false;
  bool unique = false;
  // The flags are gathered before anything is written for the type, since PRIMARY KEY may follow
  // IDENTITY and both change what the type becomes.
  for (std::size_t k = j; k < stop; ++k) {
    identity = identity || tokens_[k].is(u"IDENTITY");
    primaryKey = primaryKey || tokens_[k].is(u"PRIMARY");
    unique = unique || tokens_[k].is(u"UNIQUE");
  }
  // SQLite accepts AUTOINCREMENT on nothing but an INTEGER PRIMARY KEY.
  if (identity && !primaryKey) throw unsupported(u"an IDENTITY column that is not the PRIMARY KEY");
  // A text key tells its values apart under the default collation: a key of the table over
  // the column, after the columns.
  const bool textKey = type->family == TypeFamily::Text && (primaryKey || unique);
  // For Name nvarchar(50) PRIMARY KEY the column itself carries no key; PRIMARY KEY ("Name"
  // COLLATE …) waits in keys_ for the end of the table.
  if (textKey)
    keys_.push_back(std::u16string(primaryKey ? u"PRIMARY KEY (" : u"UNIQUE (") + quote(name.text, u'"') + kKeyCollate +
                    u")");
  if (identity && type->family != TypeFamily::Integer)
    throw unsupported(u"an IDENTITY column that is not a whole number");
  if (identity) {
    emit.word(u"INTEGER PRIMARY KEY AUTOINCREMENT");
  } else {
    emit.word(sqliteColumnType(*type));
    if (type->family == TypeFamily::Text) emit.word(u"COLLATE NOCASE");
  }
  for (std::size_t k = j; k < stop; ++k) {
    const Token& t = tokens_[k];
    if (identity && t.is(u"IDENTITY")) {
      // The seed and step, as in IDENTITY(1,1), are dropped together with the word.
      if (k + 1 < stop && tokens_[k + 1].is(u"(")) k = closingParen(k + 1);
    } else if (identity && t.is(u"PRIMARY")) {
      ++k;  // KEY
    } else if (textKey && t.is(u"PRIMARY")) {
      // SQLite lets NULL into a primary key that is not an INTEGER one, so the ban T-SQL implies
      // has to be spelled out.
      emit.word(u"NOT NULL");
      ++k;  // KEY
    } else if (textKey && t.is(u"UNIQUE")) {
      continue;
    } else if (!isAnyOf(t, {u"CLUSTERED", u"NONCLUSTERED"})) {
      emitPlain(k, emit);
    }
  }
  // Added raw, as the text brings its own leading blanks. An IDENTITY column goes without: SQLite
  // itself refuses non-integers in an INTEGER PRIMARY KEY.
  if (!identity) emit.raw(storageChecks(name.text, *type));
  return stop - 1;
}

// PRIMARY KEY (…) or UNIQUE (…) of the table: its columns compare under the default collation.
std::size_t Translator::tableKey(std::size_t i, std::size_t end, Emitter& emit) {
  std::size_t k = i;
  for (; k < end && !tokens_[k].is(u"("); ++k)
    if (!isAnyOf(tokens_[k], {u"CLUSTERED", u"NONCLUSTERED"})) emit.word(tokens_[k].text);
  if (k >= end) throw syntaxErrorNear(tokens_[i]);
  const std::size_t close = closingParen(k);
  emit.word(u"(");
  for (++k; k < close; ++k) {
    emitPlain(k, emit);
    // The collation must directly follow the name it applies to, ahead of the next "," or the
    // closing ")".
    if (tokens_[k].kind == TokenKind::QuotedName || tokens_[k].kind == TokenKind::Word) emit.raw(kKeyCollate);
  }
  emit.word(u")");
  return close;
}

// Writes one token as SQLite text. For GETDATE() it replaces the name alone; the parentheses are
// written when their own turn comes.
void Translator::emitPlain(std::size_t k, Emitter& emit) {
  const Token& t = tokens_[k];
  if (t.kind == TokenKind::String)
    emit.word(quote(t.text, u'\''));
  else if (t.kind == TokenKind::QuotedName)
    emit.word(quote(t.text, u'"'));
  else if (t.kind == TokenKind::Parameter || t.kind == TokenKind::Variable)
    throw unsupported(u"parameters in a table definition");
  else if (t.kind == TokenKind::Binary)
    throw unsupported(u"binary literals in a table definition");
  else if (isAnyOf(t, {u"GETDATE", u"GETUTCDATE"}) && k + 2 < tokens_.size() && tokens_[k + 2].is(u")"))
    emit.word(t.is(u"GETUTCDATE") ? u"kr_getutcdate" : u"kr_getdate");
  else
    emit.word(t.text);
}

}  // namespace kr::sqlkit
