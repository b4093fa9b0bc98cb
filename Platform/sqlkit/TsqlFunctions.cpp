/*
 * Makes SQLite compute with T-SQL's rules by registering callbacks on a connection. A callback
 * that works on values turns SQLite's arguments into Cells with cellOf, hands them to the
 * operators or conversions, and passes the Cell it gets back to result. Nearly all the work runs
 * inside guarded, because an exception must not unwind through SQLite's C code. An error therefore
 * leaves as marked text from raise, and raisedError turns that text into an SAException again on
 * the caller's side. registerTsqlFunctions has to run on a connection before a statement there
 * uses these names or the collation.
 */
#include "sqlkit/TsqlFunctions.h"

#include <cstring>
#include <exception>

#include "crt/Utf.h"
#include "sqlkit/KitErrors.h"
#include "sqlkit/ServerClock.h"
#include "sqlkit/SqliteValues.h"
#include "sqlkit/TsqlCollation.h"
#include "sqlkit/TsqlOperators.h"
#include "sqlkit/TsqlTypes.h"

namespace kr::sqlkit {

namespace {

// SQLite carries a function's error as text only: the native code travels in front of it.
constexpr char kMark = '\x1f';

// The message is mark, number, mark, text: error 506 travels as the mark, "506", the mark and then
// the words. raisedError reads exactly this form, so the two must change together.
void raise(sqlite3_context* context, const SAException& error) {
  const std::string message = kMark + std::to_string(error.ErrNativeCode()) + kMark + toUtf8(error.ErrText());
  sqlite3_result_error(context, message.c_str(), static_cast<int>(message.size()));
}

// Runs body, turning a raised SAException into the function's error.
template <typename Body>
void guarded(sqlite3_context* context, Body&& body) {
  // SQLite calls these functions from C, so both kinds of exception end here and become the
  // statement's error.
  try {
    body();
  } catch (const SAException& error) {
    raise(context, error);
  } catch (const std::exception& failure) {
    raise(context, clientFailure(failure));
  }
}

// Copies one argument out of SQLite's memory. For NULL only the type is set, and callers must look
// at the type before they use a field.
Cell cellOf(sqlite3_value* value) {
  Cell cell;
  // The type is read before any text or blob call, since those may convert the value in place and
  // leave its reported type undefined.
  cell.type = sqlite3_value_type(value);
  switch (cell.type) {
    case SQLITE_INTEGER:
      cell.integer = sqlite3_value_int64(value);
      break;
    case SQLITE_FLOAT:
      cell.real = sqlite3_value_double(value);
      break;
    case SQLITE_BLOB: {
      const int size = sqlite3_value_bytes(value);
      // Eight bytes are what the 64-bit number below can hold.
      if (size > 8) throw unsupported(u"binary values of more than 8 bytes in expressions");
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(value));
      std::uint64_t number = 0;
      // The first byte is the most significant: 0x01F4 gives 1 * 256 + 244 = 500. An empty blob
      // gives 0, and eight bytes of FF give -1. The cell keeps the type SQLITE_BLOB, so the
      // operators can still tell it from a plain number.
      for (int i = 0; i < size; ++i) number = (number << 8) | bytes[i];
      cell.integer = static_cast<std::int64_t>(number);
      break;
    }
    case SQLITE_TEXT: {
      // The UTF-16 text is asked for first and its size afterwards, because the first call may
      // convert the value. The size is in bytes: "ab" reports 4, which makes 2 units.
      const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(value));
      cell.text.assign(text, static_cast<std::size_t>(sqlite3_value_bytes16(value)) / sizeof(char16_t));
      break;
    }
    default:
      break;
  }
  return cell;
}

// A binary cell goes back as its whole number, not as a blob. Text is handed over with
// SQLITE_TRANSIENT so that SQLite copies it before the cell is gone.
void result(sqlite3_context* context, const Cell& cell) {
  switch (cell.type) {
    case SQLITE_INTEGER:
    case SQLITE_BLOB:
      return sqlite3_result_int64(context, cell.integer);
    case SQLITE_FLOAT:
      return sqlite3_result_double(context, cell.real);
    case SQLITE_TEXT:
      return sqlite3_result_text16(context, cell.text.data(), static_cast<int>(cell.text.size() * sizeof(char16_t)),
                                   SQLITE_TRANSIENT);
    default:
      return sqlite3_result_null(context);
  }
}

// SQLite wants a plain function pointer, so the operator is a template argument and each operator
// gets a function of its own.
template <Operator op>
void binary(sqlite3_context* context, int, sqlite3_value** args) {
  guarded(context, [&] { result(context, apply(op, cellOf(args[0]), cellOf(args[1]))); });
}

void negative(sqlite3_context* context, int, sqlite3_value** args) {
  guarded(context, [&] { result(context, negate(cellOf(args[0]))); });
}

void complement(sqlite3_context* context, int, sqlite3_value** args) {
  guarded(context, [&] { result(context, bitNot(cellOf(args[0]))); });
}

// kr_convert(value, type name, length): CAST and the assignment of a declared variable.
void convertTo(sqlite3_context* context, int, sqlite3_value** args) {
  guarded(context, [&] {
    // A NULL name is looked up as an empty view, since a view must not be built from a null
    // pointer.
    const auto* name = static_cast<const char16_t*>(sqlite3_value_text16(args[1]));
    auto type = tsqlType(name ? std::u16string_view(name) : std::u16string_view());
    if (!type) throw unsupported(u"this conversion");
    // The length written into the call replaces the one tsqlType gave, so nvarchar(20) arrives
    // here as the name 'nvarchar' and the number 20.
    type->length = sqlite3_value_int(args[2]);
    result(context, convert(cellOf(args[0]), *type));
  });
}

// kr_top(n): the row count of TOP (n).
void topCount(sqlite3_context* context, int, sqlite3_value** args) {
  guarded(context, [&] {
    Cell count = cellOf(args[0]);
    // A fractional number is refused even when its value is whole, such as 5.0. The checks below
    // then need only the integer field.
    if (count.type == SQLITE_FLOAT)
      throw SAException(
          kTopNotInteger,
          u"The number of rows provided for a TOP or FETCH clauses row count parameter must be an integer.");
    // Only the integer field is filled in; the cell still says text, which is why the NULL test
    // below looks at the type and the range test at the number.
    if (count.type == SQLITE_TEXT) count.integer = integerOf(count.text, u"bigint");
    // NULL shares the error of a negative count, while 0 passes and asks for no rows.
    if (count.type == SQLITE_NULL || count.integer < 0)
      throw SAException(kNegativeTop, u"A TOP N or FETCH rows count value may not be negative.");
    sqlite3_result_int64(context, count.integer);
  });
}

// The view points into SQLite's memory, so it must not outlive the callback or a later conversion
// of the same value. NULL gives an empty view, so callers that treat NULL differently test the
// type first.
std::string_view utf8Text(sqlite3_value* value) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(value))) : std::string_view();
}

// like(pattern, text[, escape]): SQLite's form of "text LIKE pattern".
void like(sqlite3_context* context, int count, sqlite3_value** args) {
  guarded(context, [&] {
    // A NULL pattern, text or escape makes the whole predicate NULL.
    for (int i = 0; i < count; ++i)
      if (sqlite3_value_type(args[i]) == SQLITE_NULL) return sqlite3_result_null(context);
    // Zero stands for no escape character when only two arguments came.
    char32_t escape = 0;
    if (count == 3) {
      // The length is counted in code points, so one character beyond the 16-bit range is still a
      // single escape. An empty text or two characters raise error 506.
      const auto marks = codePoints(utf8Text(args[2]));
      if (marks.size() != 1) throw SAException(506, u"The invalid escape character was specified in a LIKE predicate.");
      escape = marks[0];
    }
    // SQLite passes the pattern first and the text second; likeTsql takes them the other way
    // round.
    sqlite3_result_int(context, likeTsql(codePoints(utf8Text(args[1])), codePoints(utf8Text(args[0])), escape));
  });
}

// Change maps one code point to one code point, so the number of characters stays the same. A
// number argument is read as its text by SQLite.
template <char32_t (*Change)(char32_t)>
void changeCase(sqlite3_context* context, int, sqlite3_value** args) {
  guarded(context, [&] {
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) return sqlite3_result_null(context);
    std::u32string text = codePoints(utf8Text(args[0]));
    for (auto& c : text) c = Change(c);
    const std::string out = utf8Of(text);
    sqlite3_result_text(context, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
  });
}

// LEN: the characters without the trailing blanks.
void length(sqlite3_context* context, int, sqlite3_value** args) {
  guarded(context, [&] {
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) return sqlite3_result_null(context);
    const std::u16string text = textOf(cellOf(args[0]));
    // The count is in UTF-16 units, so a character beyond the 16-bit range counts as two. "ab"
    // followed by two blanks gives 2, and a text of blanks alone gives 0.
    std::size_t size = text.size();
    while (size > 0 && text[size - 1] == u' ') --size;
    sqlite3_result_int64(context, static_cast<sqlite3_int64>(size));
  });
}

// kr_orderable(x): x, when the collation sorts it as the server does; sorting other text is refused.
void orderable(sqlite3_context* context, int, sqlite3_value** args) {
  guarded(context, [&] {
    if (sqlite3_value_type(args[0]) == SQLITE_TEXT && !isOrderable(utf8Text(args[0])))
      throw unsupported(u"sorting text with characters other than letters, digits, blanks and dots");
    sqlite3_result_value(context, args[0]);
  });
}

// kr_against(column, text[, ordered]): a text literal compared with a column. A number column
// converts the text into its type, as the server does; text that is no number is the server's
// error. Ordered (greater or less): the column's text must be one the collation orders rightly.
void against(sqlite3_context* context, int count, sqlite3_value** args) {
  guarded(context, [&] {
    // The choice rests on the type of the value in this row, not on the column's declaration. A
    // NULL in the column therefore takes the last branch and returns the literal unchanged.
    const int columnType = sqlite3_value_type(args[0]);
    // The value of the third argument is not read: its presence alone marks an ordered comparison.
    if (count == 3 && columnType == SQLITE_TEXT && !isOrderable(utf8Text(args[0])))
      throw unsupported(u"greater or less than texts with characters other than letters, digits, blanks and dots");
    if (columnType == SQLITE_INTEGER) {
      sqlite3_result_int64(context, integerOf(cellOf(args[1]).text, u"int"));
    } else if (columnType == SQLITE_FLOAT) {
      TsqlType type = *tsqlType(u"float");
      result(context, convert(cellOf(args[1]), type));
    } else {
      sqlite3_result_value(context, args[1]);
    }
  });
}

void resultText(sqlite3_context* context, const std::string& text) {
  sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}
void getDate(sqlite3_context* context, int, sqlite3_value**) { resultText(context, serverLocalNow()); }
void getUtcDate(sqlite3_context* context, int, sqlite3_value**) { resultText(context, serverUtcNow()); }

// SQLite gives the sizes in bytes and does not promise a terminating zero, so the views carry the
// lengths.
int collate(void*, int leftSize, const void* left, int rightSize, const void* right) {
  return compareTsql(std::string_view(static_cast<const char*>(left), static_cast<std::size_t>(leftSize)),
                     std::string_view(static_cast<const char*>(right), static_cast<std::size_t>(rightSize)));
}

using Function = void (*)(sqlite3_context*, int, sqlite3_value**);

// SQLite checks the number of arguments against this entry, which is why the callbacks index args
// without a test of their own.
struct Registration {
  const char* name;
  int arguments;
  Function function;
  bool deterministic;
};

// A function with an optional argument has one entry for each count and looks at the count itself.
// The name "like" replaces SQLite's built-in function, so the LIKE operator and LIKE with ESCAPE
// both end up here. The clock functions are not marked deterministic, since SQLite may otherwise
// reuse one result.
const Registration kFunctions[] = {
    {"kr_add", 2, binary<Operator::Add>, true},
    {"kr_sub", 2, binary<Operator::Subtract>, true},
    {"kr_mul", 2, binary<Operator::Multiply>, true},
    {"kr_div", 2, binary<Operator::Divide>, true},
    {"kr_mod", 2, binary<Operator::Modulo>, true},
    {"kr_bitand", 2, binary<Operator::BitAnd>, true},
    {"kr_bitor", 2, binary<Operator::BitOr>, true},
    {"kr_bitxor", 2, binary<Operator::BitXor>, true},
    {"kr_neg", 1, negative, true},
    {"kr_bitnot", 1, complement, true},
    {"kr_convert", 3, convertTo, true},
    {"kr_top", 1, topCount, true},
    {"like", 2, like, true},
    {"like", 3, like, true},
    {"kr_upper", 1, changeCase<upperCase>, true},
    {"kr_lower", 1, changeCase<lowerCase>, true},
    {"kr_len", 1, length, true},
    {"kr_orderable", 1, orderable, true},
    {"kr_against", 2, against, true},
    {"kr_against", 3, against, true},
    {"kr_getdate", 0, getDate, false},
    {"kr_getutcdate", 0, getUtcDate, false},
};

}  // namespace

// Registration belongs to one connection and has to be repeated for each. On a failure it stops at
// once, and the functions registered before it stay in place.
int registerTsqlFunctions(sqlite3* db) {
  try {
    foldCase(U'\u00C9');  // the case rules are there before any statement needs them
  } catch (const std::exception&) {
    return SQLITE_ERROR;
  }
  for (const auto& f : kFunctions) {
    const int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
    const int rc = sqlite3_create_function(db, f.name, f.arguments, flags, nullptr, f.function, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  return sqlite3_create_collation(db, kTsqlCollation, SQLITE_UTF8, nullptr, collate);
}

std::optional<SAException> raisedError(const std::string& message) {
  // SQLite's own messages do not begin with the mark and are left to the caller.
  if (message.empty() || message[0] != kMark) return std::nullopt;
  // The search starts at 1 to pass over the first mark. With "506" between the marks, end is 4:
  // atoi reads from index 1 and stops at the second mark, and the text begins at index 5.
  const auto end = message.find(kMark, 1);
  if (end == std::string::npos) return std::nullopt;
  return SAException(std::atoi(message.c_str() + 1), fromUtf8(message.substr(end + 1)));
}

}  // namespace kr::sqlkit
