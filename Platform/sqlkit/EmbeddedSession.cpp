/*
 * Runs T-SQL batches on a SQLite connection. execute fetches or builds a plan for the text: a plan
 * of one statement goes to runSingle, which steps the prepared statement and hands it to a cursor,
 * while a longer script goes to Batch, which walks the steps in order and gathers variables, the
 * first result set and a row count. The connection must be set up in full before the authorizer is
 * installed, because the authorizer refuses statements the setup needs. An armed fault is raised
 * before a plan is looked up.
 */
#include "sqlkit/EmbeddedSession.h"

#include <strings.h>

#include <stdexcept>

#include "crt/Utf.h"
#include "machine/Machine.h"
#include "sqlkit/EmbeddedCursors.h"
#include "sqlkit/ExecuteFault.h"
#include "sqlkit/KitErrors.h"
#include "sqlkit/SqliteValues.h"
#include "sqlkit/TsqlFunctions.h"

namespace kr::sqlkit {

namespace {

constexpr std::size_t kMaxPlans = 64;

// SQLite's reading of an unknown "name" as a text would hide a misspelt column.
int refuseQuotedTexts(sqlite3* db) {
  // DQS_DML covers queries and data changes, DQS_DDL covers CREATE statements; the second is set
  // only when the first succeeded.
  int rc = sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  return rc;
}

// The catalogue of databases is the instance's to keep, as on SQL Server: statements read
// it but never change it, and no statement attaches another file.
int authorize(void*, int action, const char* first, const char*, const char*, const char*) {
  // SQLite asks this while it compiles a statement, so a refused one fails in prepare and changes
  // nothing. Table names ignore case in SQLite, hence strcasecmp.
  switch (action) {
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
    case SQLITE_DROP_TABLE:
    case SQLITE_ALTER_TABLE:
      return first && strcasecmp(first, "sysdatabases") == 0 ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_PRAGMA:
      return SQLITE_DENY;
    default:
      return SQLITE_OK;
  }
}

}  // namespace

// The state of one script run. It refers to the script and the parameters without owning them, so
// it must not outlive the runScript call that made it.
struct EmbeddedSession::Batch {
  EmbeddedSession& session;
  const Script& script;
  const std::vector<SAParam>& params;
  std::vector<Cell> variables;
  std::unique_ptr<MemoryCursor> result;
  long rowsAffected = 0;

  // Compiles the statement when its step is reached, so a table created by an earlier step is
  // already known. SQLite counts parameters from 1: bindings[0] fills parameter 1. The caller has
  // to finalize the result.
  sqlite3_stmt* bound(const SqliteStatement& statement) {
    sqlite3_stmt* stmt = session.prepare(statement.sql);
    for (std::size_t i = 0; i < statement.bindings.size(); ++i) {
      const auto& binding = statement.bindings[i];
      if (binding.source == Binding::Source::Parameter)
        bindParam(stmt, static_cast<int>(i) + 1, params[binding.index]);
      else
        bindCell(stmt, static_cast<int>(i) + 1, variables[binding.index]);
    }
    return stmt;
  }

  // The first column of the first row, or an empty Cell when there is no row. The value is read
  // before the finalize, which ends the life of the statement's column data.
  Cell evaluate(const SqliteStatement& statement) {
    sqlite3_stmt* stmt = bound(statement);
    const int rc = sqlite3_step(stmt);
    Cell value = rc == SQLITE_ROW ? readCell(stmt, 0) : Cell{};
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw sqliteError(session.db_, rc);
    return value;
  }

  void run(const SqliteStatement& statement) {
    sqlite3_stmt* stmt = bound(statement);
    const int rc = sqlite3_step(stmt);
    try {
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw sqliteError(session.db_, rc);
      // A statement with columns is a query even when it gives no row. The first query's rows
      // become the batch's result and later ones are dropped; for the other statements the last
      // count wins.
      if (sqlite3_column_count(stmt) > 0) {
        MemoryCursor rows(session.db_, stmt, rc);
        if (!result) result = std::make_unique<MemoryCursor>(std::move(rows));
      } else {
        rowsAffected = sqlite3_changes(session.db_);
      }
    } catch (...) {
      sqlite3_finalize(stmt);
      throw;
    }
    sqlite3_finalize(stmt);
  }

  // SELECT @a = …, @b = …: each row in turn sets the variables, so the last one stays.
  void assign(const Step& step) {
    // With rows 1, 2, 3 the variable ends as 3. With no row the variables keep their old values,
    // unlike Set, where evaluate then gives an empty Cell.
    sqlite3_stmt* stmt = bound(step.sql);
    int rc;
    try {
      while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        for (std::size_t k = 0; k < step.assigned.size(); ++k) {
          const auto variable = static_cast<std::size_t>(step.assigned[k]);
          variables[variable] = convert(readCell(stmt, static_cast<int>(k)), script.variableTypes[variable]);
        }
      if (rc != SQLITE_DONE) throw sqliteError(session.db_, rc);
    } catch (...) {
      sqlite3_finalize(stmt);
      throw;
    }
    sqlite3_finalize(stmt);
  }

  // Calls itself for the branches of an If, on the same variables and result. A condition holds
  // only as the integer 1; a NULL takes the else branch.
  void steps(const std::vector<Step>& list) {
    for (const auto& step : list) {
      switch (step.kind) {
        case Step::Kind::Declare:
          variables[step.variable] = step.hasValue ? evaluate(step.sql) : Cell{};
          break;
        case Step::Kind::Set:
          variables[step.variable] = evaluate(step.sql);
          break;
        case Step::Kind::If: {
          const Cell condition = evaluate(step.sql);
          steps(condition.type == SQLITE_INTEGER && condition.integer == 1 ? step.thenSteps : step.elseSteps);
          break;
        }
        case Step::Kind::Run:
          run(step.sql);
          break;
        case Step::Kind::Assign:
          assign(step);
          break;
        // Goes through a connection of its own, since this session's authorizer refuses inserts
        // into sysdatabases.
        case Step::Kind::CreateDatabase:
          try {
            createDatabase(session.instance_, toUtf8(step.name));
          } catch (const std::runtime_error& e) {
            throw SAException(kDatabaseExists, fromUtf8(e.what()));
          }
          break;
      }
    }
  }
};

EmbeddedSession::EmbeddedSession(const InstanceInfo& instance, const DatabaseInfo& database)
    : instance_(instance.name) {
  // Comes first because masterFile creates the master database when it does not exist yet, and the
  // file may be the very one opened below.
  const std::string master = masterFile(instance.name);
  masterSchema_ = database.file == master ? u"main" : u"master";
  // On a read-only machine the databases are read-only too, whatever the host allows.
  const int access = instanceMachine().readOnly() ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  // Without the CREATE flag a missing file is an error instead of a new empty database. NOMUTEX
  // means that two threads must not use this connection at the same time.
  int rc = sqlite3_open_v2(database.file.c_str(), &db_, access | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK) {
    // Waits up to ten seconds for a lock held by another connection. From here on rc carries the
    // first failure, which skips the remaining setup.
    sqlite3_busy_timeout(db_, 10000);
    rc = refuseQuotedTexts(db_);
    if (rc == SQLITE_OK) rc = registerTsqlFunctions(db_);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
  }
  if (rc == SQLITE_OK && database.file != master) {
    // The path is bound as a parameter, so quotes in it need no escaping.
    sqlite3_stmt* attach = nullptr;
    rc = sqlite3_prepare_v2(db_, "ATTACH DATABASE ?1 AS master", -1, &attach, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_bind_text(attach, 1, master.c_str(), -1, SQLITE_TRANSIENT);
      rc = sqlite3_step(attach) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db_);
    }
    sqlite3_finalize(attach);
  }
  // The destructor does not run when a constructor throws, so the handle is closed here. The
  // message is copied first, as it belongs to the handle; a failed open can still leave a handle
  // to close.
  if (rc != SQLITE_OK) {
    SAException error(
        kCannotOpenDatabase,
        u"Cannot open database \"" + fromUtf8(database.name) + u"\" requested by the login. The login failed.",
        {fromUtf8(db_ ? sqlite3_errmsg(db_) : "out of memory")});
    sqlite3_close(db_);
    throw error;
  }
  sqlite3_set_authorizer(db_, authorize, nullptr);
}

EmbeddedSession::~EmbeddedSession() {
  // sqlite3_close refuses while statements are left, so the plans go first. Cursors must be gone
  // by now, as their release uses the plan.
  for (auto& [text, plan] : plans_) sqlite3_finalize(plan->stmt);
  sqlite3_close(db_);
}

sqlite3_stmt* EmbeddedSession::prepare(const std::u16string& sql) {
  sqlite3_stmt* stmt = nullptr;
  // The length is in bytes: a text of 10 UTF-16 units is passed as 20.
  const int rc = sqlite3_prepare16_v2(db_, sql.data(), static_cast<int>(sql.size() * sizeof(char16_t)), &stmt, nullptr);
  if (rc != SQLITE_OK) throw sqliteError(db_, rc);
  return stmt;
}

EmbeddedSession::Plan& EmbeddedSession::plan(const std::u16string& text) {
  if (auto found = plans_.find(text); found != plans_.end()) return *found->second;
  auto plan = std::make_unique<Plan>();
  plan->script = translateBatch(text, masterSchema_);
  if (plan->script.isSingleStatement()) plan->stmt = prepare(plan->script.steps[0].sql.sql);
  // At the limit every idle plan goes, not just one: with 64 plans of which 2 are busy, 62 are
  // erased and the new one makes 3. Busy plans stay because a cursor's release still refers to
  // them. Script plans have a null stmt, which sqlite3_finalize accepts.
  if (plans_.size() >= kMaxPlans)
    std::erase_if(plans_, [](const auto& entry) {
      if (entry.second->busy) return false;
      sqlite3_finalize(entry.second->stmt);
      return true;
    });
  return *plans_.emplace(text, std::move(plan)).first->second;
}

void EmbeddedSession::checkExecuteFault() {
  auto fault = executeFault_.take();
  if (!fault) return;
  // Code 10054 closes the session for good, and later calls to execute fail at once; code 258
  // fails just this statement.
  if (endsSession(fault->ErrNativeCode())) alive_ = false;
  throw *fault;
}

std::unique_ptr<Cursor> EmbeddedSession::execute(const std::u16string& text, const std::vector<SAParam>& params) {
  if (!alive_) throw SAException(0, u"Communication link failure: the connection is closed.");
  checkExecuteFault();
  Plan& found = plan(text);
  if (found.script.isSingleStatement()) return runSingle(found, params);
  return runScript(found.script, params);
}

std::unique_ptr<Cursor> EmbeddedSession::runSingle(Plan& plan, const std::vector<SAParam>& params) {
  const auto& statement = plan.script.steps[0].sql;
  // The cached statement serves one cursor at a time; a second one gets its own.
  const bool shared = !plan.busy;
  sqlite3_stmt* stmt = shared ? plan.stmt : prepare(statement.sql);
  std::function<void(sqlite3_stmt*)> release = sqlite3_finalize;
  if (shared) {
    plan.busy = true;
    // Runs when the cursor is done, or below on an error. The reset makes the statement ready for
    // its next run, and clearing the bindings keeps old parameter values out of it.
    release = [&plan](sqlite3_stmt* s) {
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
      plan.busy = false;
    };
  }
  for (std::size_t i = 0; i < statement.bindings.size(); ++i)
    bindParam(stmt, static_cast<int>(i) + 1, params[statement.bindings[i].index]);
  // The first step is taken here so that a failing statement throws from execute and not from the
  // first fetch; the cursor gets rc to know whether a row is waiting.
  const int rc = sqlite3_step(stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    SAException error = sqliteError(db_, rc);
    release(stmt);
    throw error;
  }
  return std::make_unique<StatementCursor>(db_, stmt, rc, std::move(release));
}

std::unique_ptr<Cursor> EmbeddedSession::runScript(const Script& script, const std::vector<SAParam>& params) {
  Batch batch{*this, script, params, std::vector<Cell>(script.variables.size()), nullptr, 0};
  batch.steps(script.steps);
  // A script without a query still returns a cursor, an empty one that carries the row count.
  auto result = batch.result ? std::move(batch.result) : std::make_unique<MemoryCursor>();
  result->setRowsAffected(batch.rowsAffected);
  return result;
}

}  // namespace kr::sqlkit
