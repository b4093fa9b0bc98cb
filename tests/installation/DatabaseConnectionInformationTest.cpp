/*
 * Asks for the database server and catalog of a primary server and checks the result code together
 * with both properties. Each session starts with a marker in the two properties, so a test can
 * tell whether the action wrote them or left them alone. The other end is a served pipe, a service
 * in a certain state or an armed fault, and it must be in place before ask() runs. The action
 * itself returns success each time, so the outcome shows only in the properties.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "CustomAction.h"
#include "machine/Faults.h"
#include "support/ServedPipe.h"
#include "support/TestMachine.h"
#include "support/TestServices.h"

KR_CUSTOM_ACTION GetDatabaseConnectionInformation(MSIHANDLE install);

namespace {

constexpr const char16_t* kBefore = u"(before)";

struct Outcome {
  std::u16string result;
  std::u16string server;
  std::u16string catalog;
  bool operator==(const Outcome&) const = default;
};

// googletest finds this function by its name and argument type, and uses it to show the three
// texts when a comparison fails.
void PrintTo(const Outcome& o, std::ostream* os) {
  *os << testing::PrintToString(o.result) << " " << testing::PrintToString(o.server) << " "
      << testing::PrintToString(o.catalog);
}

// The arguments for the pipe and the outcome below belong together: a change to the server or
// catalog here needs the same change there.
const std::vector<std::string> kAnswering{"--database-server", "SRV1\\KRV", "--database-catalog", "Tallyvane"};
const Outcome kAnswered{u"0", u"SRV1\\KRV", u"Tallyvane"};

class DatabaseConnectionInformationTest : public kr::test::MachineTest {
 protected:
  static Outcome ask(std::optional<std::u16string> primary) {
    kr::msi::Properties properties{{u"KR_DATABASE_SERVER", kBefore}, {u"KR_DATABASE_CATALOG", kBefore}};
    // Nothing leaves the property unset, which is a different case from setting it to empty text.
    if (primary) properties[u"KR_PRIMARY_SERVER"] = *primary;
    kr::test::TestSession session(properties);
    EXPECT_EQ(GetDatabaseConnectionInformation(session), kActionSuccess);
    return {session.get(u"KR_PRIMARY_SERVER_RESULT"), session.get(u"KR_DATABASE_SERVER"),
            session.get(u"KR_DATABASE_CATALOG")};
  }
};

// Exactly two leading backslashes are taken off, so "\\PC01" is asked as PC01. A lone "\\" leaves
// no name and "\PC01" keeps its backslash; both give 1. An empty, absent or 300-character value
// gives 2.
TEST_F(DatabaseConnectionInformationTest, TheNameIsAskedWithoutItsTwoLeadingBackslashes) {
  kr::test::ServedPipe served(testMachine_.root(), kAnswering);
  const struct {
    std::optional<std::u16string> primary;
    Outcome outcome;
  } cases[] = {
      {u"PC01", kAnswered},
      {u"\\\\PC01", kAnswered},
      {u"\\\\", {u"1", kBefore, kBefore}},
      {u"\\PC01", {u"1", kBefore, kBefore}},
      {u"", {u"2", kBefore, kBefore}},
      {std::nullopt, {u"2", kBefore, kBefore}},
      {std::u16string(300, u'P'), {u"2", kBefore, kBefore}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.primary.value_or(u"(absent)")));
    EXPECT_EQ(ask(c.primary), c.outcome);
  }
}

// Result 0 does not promise an answer: a running service without its pipe, or a reply that does
// not parse, also gives 0 and leaves both properties as they were. A caller has to look at the
// properties too.
TEST_F(DatabaseConnectionInformationTest, EachStateOfThePrimaryServerHasItsResult) {
  const struct {
    const char* name;
    std::optional<std::vector<std::string>> pipe;  // nothing: no pipe served
    std::optional<bool> serviceRunning;            // nothing: not installed
    const char* fault;
    Outcome outcome;
  } cases[] = {
      {"answering", kAnswering, true, nullptr, kAnswered},
      {"a reply that does not parse",
       std::vector<std::string>{"--reply", "<S>"},
       true,
       nullptr,
       {u"0", kBefore, kBefore}},
      {"running, without its pipe", std::nullopt, true, nullptr, {u"0", kBefore, kBefore}},
      {"stopped", std::nullopt, false, nullptr, {u"1", kBefore, kBefore}},
      {"not installed", std::nullopt, std::nullopt, nullptr, {u"2", kBefore, kBefore}},
      {"manager unreachable", std::nullopt, true, "OpenSCManagerW", {u"2", kBefore, kBefore}},
      {"refused", std::vector<std::string>{"--deny"}, true, nullptr, {u"5", kBefore, kBefore}},
      {"busy", std::vector<std::string>{"--busy", "forever"}, true, nullptr, {u"1", kBefore, kBefore}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new machine for each case, so that no service carries over from the case before.
    kr::test::TestMachine machine;
    if (c.serviceRunning) kr::test::addService("ZERedeviva", {}, *c.serviceRunning);
    if (c.fault) kr::machine::armFault(c.fault, RPC_S_SERVER_UNAVAILABLE, 1);
    // Declared after the machine and therefore destroyed before it, while the root folder it was
    // given still belongs to a live machine.
    std::optional<kr::test::ServedPipe> served;
    if (c.pipe) served.emplace(machine.root(), *c.pipe);
    EXPECT_EQ(ask(u"PC01"), c.outcome);
  }
}

TEST_F(DatabaseConnectionInformationTest, AServerOffTheNetworkIsAnError) {
  EXPECT_EQ(ask(u"SRV9"), (Outcome{u"1", kBefore, kBefore}));
}

}  // namespace
