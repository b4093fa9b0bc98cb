// A session with a database of an embedded instance: its SQLite file, with the instance's
// master database attached as "master", running translated T-SQL.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "sqlkit/ExecuteFault.h"
#include "sqlkit/Instances.h"
#include "sqlkit/Session.h"
#include "sqlkit/TsqlTranslator.h"

namespace kr::sqlkit {

class EmbeddedSession : public Session {
 public:
  EmbeddedSession(const InstanceInfo& instance, const DatabaseInfo& database);
  ~EmbeddedSession() override;

  std::unique_ptr<Cursor> execute(const std::u16string& text, const std::vector<SAParam>& params) override;
  bool alive() const override { return alive_; }

 private:
  struct Plan {
    Script script;
    sqlite3_stmt* stmt = nullptr;  // the prepared single statement, when it is one
    bool busy = false;
  };
  struct Batch;

  Plan& plan(const std::u16string& text);
  sqlite3_stmt* prepare(const std::u16string& sql);
  std::unique_ptr<Cursor> runSingle(Plan& plan, const std::vector<SAParam>& params);
  std::unique_ptr<Cursor> runScript(const Script& script, const std::vector<SAParam>& params);
  void checkExecuteFault();

  std::string instance_;
  std::u16string masterSchema_;  // "master", or "main" in the master database itself
  sqlite3* db_ = nullptr;
  std::unordered_map<std::u16string, std::unique_ptr<Plan>> plans_;
  bool alive_ = true;
  ExecuteFault executeFault_;
};

}  // namespace kr::sqlkit
