/*
 * Answers time queries from either the host's clocks or stored facts, chosen anew on each call by
 * the mode fact. Virtual time stands still until sleepMilliseconds adds to the stored instant or
 * useVirtualClock sets it, so uptime and the current time move together. The functions without a
 * machine argument act on Machine::current().
 */
#include "machine/Clock.h"

#include <chrono>
#include <string>
#include <thread>

#include "machine/Machine.h"

namespace kr::machine {

namespace {

// Virtual time is kept as facts so that every process on the machine sees the same clock.
constexpr const char* kMode = "clock.mode";
constexpr const char* kVirtualNow = "clock.virtual_now_ms";
constexpr const char* kVirtualBoot = "clock.virtual_boot_ms";

std::int64_t virtualNow(Machine& machine) {
  auto& db = machine.db();
  std::lock_guard lock(db.mutex());
  auto row = db.prepare("SELECT value FROM facts WHERE name = ?1").bind(1, std::string_view(kVirtualNow));
  return row.step() ? std::stoll(row.text(0)) : 0;
}

std::int64_t realNow() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool isVirtual(const Machine& machine) {
  const auto mode = machine.fact(kMode);
  return mode && *mode == "virtual";
}

}  // namespace

bool clockIsVirtual() { return isVirtual(Machine::current()); }

std::int64_t nowMilliseconds() { return nowMilliseconds(Machine::current()); }

std::int64_t nowMilliseconds(Machine& machine) { return isVirtual(machine) ? virtualNow(machine) : realNow(); }

std::uint64_t uptimeMilliseconds() {
  auto& machine = Machine::current();
  if (isVirtual(machine))
    return static_cast<std::uint64_t>(virtualNow(machine) - std::stoll(machine.fact(kVirtualBoot).value_or("0")));
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void sleepMilliseconds(std::uint32_t ms) {
  auto& machine = Machine::current();
  if (!isVirtual(machine)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  auto& db = machine.db();
  Transaction tx(db);
  // The addition happens inside the UPDATE, so sleeps from several processes all count instead of
  // overwriting one another. The value is written as text elsewhere, hence the CAST.
  db.prepare("UPDATE facts SET value = CAST(value AS INTEGER) + ?2 WHERE name = ?1")
      .bind(1, std::string_view(kVirtualNow))
      .bind(2, static_cast<std::int64_t>(ms))
      .run();
  tx.commit();
}

void useVirtualClock(std::int64_t start) {
  auto& machine = Machine::current();
  machine.setFact(kVirtualNow, std::to_string(start));
  // Boot lies one hour before the start, so uptime begins at 3600000 ms instead of 0.
  machine.setFact(kVirtualBoot, std::to_string(start - 3'600'000));
  // The mode is set last: when the clock switches from real, both instants are already stored once
  // a process sees "virtual".
  machine.setFact(kMode, "virtual");
}

void useRealClock() { Machine::current().setFact(kMode, "real"); }

}  // namespace kr::machine
