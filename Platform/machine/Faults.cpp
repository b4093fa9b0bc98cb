/*
 * Lets calls fail on demand: a row in the faults table holds a name, a code and how often it still
 * applies. armFault and the clear functions edit rows, and takeFault hands out the code while
 * using up one count. CachedFaultPoint spares the database when nothing is armed by comparing a
 * process-wide generation, which arming and clearing raise.
 */
#include "machine/Faults.h"

#include <atomic>

#include "machine/Machine.h"
#include "machine/MachineModule.h"

namespace kr::machine {

namespace {

std::atomic<std::uint64_t> generation{1};

void createSchema(SqliteDb& db) {
  db.exec(
      "CREATE TABLE faults(name TEXT PRIMARY KEY COLLATE NOCASE, code INTEGER NOT NULL, remaining INTEGER NOT NULL)");
}

const ModuleRegistration registration{{"faults", createSchema, nullptr, 0}};

}  // namespace

// Arming a name again replaces its code and count instead of adding to them. With a negative times
// the fault stays armed until cleared.
void armFault(const std::string& name, std::int64_t code, std::int64_t times) {
  auto& db = Machine::current().db();
  std::lock_guard lock(db.mutex());
  db.prepare(
        "INSERT INTO faults(name, code, remaining) VALUES(?1, ?2, ?3) "
        "ON CONFLICT(name) DO UPDATE SET code = ?2, remaining = ?3")
      .bind(1, name)
      .bind(2, code)
      .bind(3, times)
      .run();
  // Raised after the row is written, so a CachedFaultPoint that sees the new number looks when the
  // fault is there.
  ++generation;
}

void clearFault(const std::string& name) {
  auto& db = Machine::current().db();
  std::lock_guard lock(db.mutex());
  db.prepare("DELETE FROM faults WHERE name = ?1").bind(1, name).run();
  ++generation;
}

void clearAllFaults() {
  auto& db = Machine::current().db();
  std::lock_guard lock(db.mutex());
  db.prepare("DELETE FROM faults").run();
  ++generation;
}

std::vector<Fault> listFaults() {
  auto& db = Machine::current().db();
  std::lock_guard lock(db.mutex());
  std::vector<Fault> faults;
  auto rows = db.prepare("SELECT name, code, remaining FROM faults ORDER BY name");
  while (rows.step()) faults.push_back({rows.text(0), rows.integer(1), rows.integer(2)});
  return faults;
}

std::uint64_t faultGeneration() { return generation.load(std::memory_order_relaxed); }

std::optional<std::int64_t> CachedFaultPoint::take() {
  // Read before the lookup: a fault armed while takeFault runs leaves seen_ behind, and the next
  // call looks again.
  const auto now = faultGeneration();
  if (now == seen_.load() && !mayBeArmed_.load()) return std::nullopt;
  const auto code = takeFault(name_);
  seen_.store(now);
  mayBeArmed_.store(code.has_value());
  return code;
}

std::optional<std::int64_t> takeFault(const std::string& name) {
  auto& machine = Machine::current();
  auto& db = machine.db();
  {
    // Most calls meet no armed fault: look without taking the write lock first.
    std::lock_guard lock(db.mutex());
    auto row = db.prepare("SELECT code, remaining FROM faults WHERE name = ?1").bind(1, name);
    if (!row.step()) return std::nullopt;
    // A fault armed until cleared counts nothing down, so it fails on a read-only machine too.
    if (row.integer(1) < 0) return row.integer(0);
    // A counted fault cannot be used up without writing, so a read-only machine does not take it.
    if (machine.readOnly()) return std::nullopt;
  }
  Transaction tx(db);
  std::optional<std::int64_t> code;
  {
    // Read again, since another thread or process may have used the last count after the first
    // look.
    auto row = db.prepare("SELECT code, remaining FROM faults WHERE name = ?1").bind(1, name);
    if (!row.step()) return std::nullopt;
    code = row.integer(0);
    const auto remaining = row.integer(1);
    // A fault armed for 2 goes to 1 on the first take and loses its row on the second.
    if (remaining == 1)
      db.prepare("DELETE FROM faults WHERE name = ?1").bind(1, name).run();
    else if (remaining > 1)
      db.prepare("UPDATE faults SET remaining = remaining - 1 WHERE name = ?1").bind(1, name).run();
  }
  tx.commit();
  return code;
}

}  // namespace kr::machine
