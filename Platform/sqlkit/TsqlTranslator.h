// Turns the T-SQL that the product runs into what the embedded instances run on SQLite:
// single statements become one SQLite statement each (TOP n as LIMIT, master..x as the
// attached master database, operators and conversions as T-SQL's, texts compared under
// the server's default collation), and a batch of DECLARE / SET / SELECT @v = / IF … ELSE /
// BEGIN … END becomes a script of steps. A construct outside the translation, SQLite's own
// syntax included, fails with SAException saying so.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sqlkit/SQLAPI.h"
#include "sqlkit/TsqlTypes.h"

namespace kr::sqlkit {

struct Binding {
  enum class Source { Parameter, Variable };
  Source source;
  int index;  // into the command's parameters (parameterNames order) or the script's variables
};

struct SqliteStatement {
  std::u16string sql;
  std::vector<Binding> bindings;  // one per "?", in the order they stand in sql
};

struct Step {
  enum class Kind { Declare, Set, Assign, If, Run, CreateDatabase };
  explicit Step(Kind k) : kind(k) {}
  Kind kind;
  int variable = -1;          // Declare (with an optional initial value in sql), Set
  SqliteStatement sql;        // Declare, Set: "SELECT value"; Assign: the SELECT; If: "SELECT CASE WHEN cond …"; Run
  bool hasValue = false;      // Declare with "= value"
  std::vector<int> assigned;  // Assign: the variable of each column, in order
  std::vector<Step> thenSteps;
  std::vector<Step> elseSteps;
  std::u16string name;  // CreateDatabase
};

struct Script {
  std::vector<Step> steps;
  std::vector<std::u16string> variables;
  std::vector<TsqlType> variableTypes;
  // One statement without variables: runs as it stands, streaming its rows.
  bool isSingleStatement() const { return steps.size() == 1 && steps[0].kind == Step::Kind::Run; }
};

// The one entry of the translation. masterSchema is the SQLite schema name of the master
// database in the session.
Script translateBatch(std::u16string_view text, std::u16string_view masterSchema);

}  // namespace kr::sqlkit
