/*
 * Tests an open machine in three steps: SQLite's own page check, then its tables and columns
 * against a blank in-memory database built by the same modules, then loading its key. The first
 * step that fails throws, and a StoreError from them leaves as a MachineError that names the
 * machine's folder.
 */
#include "MachineCheck.h"

#include <string.h>

#include <map>
#include <set>

#include "machine/MachineKey.h"
#include "machine/MachineModule.h"

namespace krsetup {

namespace {

using kr::machine::MachineError;
using kr::machine::SqliteDb;
using Schema = std::map<std::string, std::set<std::string>>;

Schema schemaOf(SqliteDb& db) {
  std::lock_guard lock(db.mutex());
  Schema schema;
  auto tables = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
  while (tables.step()) schema[tables.text(0)];
  for (auto& [table, columns] : schema) {
    auto rows = db.prepare("SELECT name FROM pragma_table_info(?1)").bind(1, table);
    while (rows.step()) columns.insert(rows.text(0));
  }
  return schema;
}

// The tables and columns a machine made by this build holds.
Schema expectedSchema() {
  SqliteDb blank(":memory:", SqliteDb::Mode::Create);
  for (const auto& module : kr::machine::machineModules()) module.createSchema(blank);
  return schemaOf(blank);
}

void checkPages(kr::machine::Machine& machine) {
  auto& db = machine.db();
  std::lock_guard lock(db.mutex());
  auto check = db.prepare("PRAGMA quick_check");
  std::string problems;
  // A sound database gives the single row "ok"; otherwise each row is a problem, and they are
  // joined with "; ".
  while (check.step())
    if (check.text(0) != "ok") problems += (problems.empty() ? "" : "; ") + check.text(0);
  if (!problems.empty()) throw MachineError("machine in " + machine.root() + " is damaged: " + problems);
}

void checkSchema(kr::machine::Machine& machine) {
  const Schema actual = schemaOf(machine.db());
  // The comparison runs one way: tables or columns that only the machine has are accepted.
  for (const auto& [table, columns] : expectedSchema()) {
    const auto found = actual.find(table);
    std::string missing = found == actual.end() ? "table " + table : std::string();
    // missing is tested first because found is the end iterator when the table is absent.
    for (const auto& column : columns)
      if (missing.empty() && !found->second.count(column)) missing = "column " + table + "." + column;
    if (!missing.empty())
      throw MachineError("machine in " + machine.root() + " is damaged or was made by another build: it lacks " +
                         missing + " (make a new one with 'krsetup machine init')");
  }
}

// A machine without its key can seal nothing that opens again: say so before any action
// runs, naming the file.
void checkKey(const kr::machine::Machine& machine) {
  auto key = kr::machine::machineKey(machine.root());
  // Only the loading matters here, so the key is wiped at once; unlike memset, explicit_bzero is
  // not optimized away.
  explicit_bzero(key.data(), key.size());
}

}  // namespace

void verifyMachineState(kr::machine::Machine& machine) {
  try {
    checkPages(machine);
    checkSchema(machine);
    checkKey(machine);
  } catch (const kr::machine::StoreError& e) {
    throw MachineError("machine in " + machine.root() + " cannot be read: " + e.what());
  }
}

}  // namespace krsetup
