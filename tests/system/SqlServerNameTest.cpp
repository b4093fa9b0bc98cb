/*
 * Checks how a SQL Server name is split at its first backslash into server and instance, and
 * whether the server is this computer. The split helper gathers the three outputs into one value,
 * so that each case is a single comparison.
 */
#include <gtest/gtest.h>

#include "crt/Utf.h"
#include "machine/Faults.h"
#include "support/TestMachine.h"
#include "system/SqlServerName.h"
#include "win32/Errors.h"

namespace {

class SqlServerNameTest : public kr::test::MachineTest {};

struct Split {
  std::u16string server;
  std::u16string instance;
  std::int32_t isThisComputer;
  bool operator==(const Split&) const = default;
};

// Found by GoogleTest through the argument's namespace, so a failed comparison shows readable
// text.
void PrintTo(const Split& s, std::ostream* out) {
  *out << "{" << kr::toUtf8(s.server) << ", " << kr::toUtf8(s.instance) << ", " << s.isThisComputer << "}";
}

Split split(const std::u16string& name) {
  // Values that no case expects, so an output the function fails to write shows up as a mismatch.
  Split result{u"unset", u"unset", 7};
  SplitSqlServerName(name, result.server, result.instance, result.isThisComputer);
  return result;
}

TEST_F(SqlServerNameTest, SplitsNamesOnTheComputerPC01) {
  const struct {
    std::u16string name;
    Split expected;
  } cases[] = {
      {u"(Local)\\KRV", {u"PC01", u"krv", 1}},
      {u"PC01\\KRV", {u"pc01", u"krv", 1}},
      {u"pc01\\Krv", {u"pc01", u"krv", 1}},
      {u"(LOCAL)", {u"PC01", u"", 1}},
      {u"PC01", {u"pc01", u"", 1}},
      {u"Other\\A\\B", {u"other", u"a\\b", 0}},
      {u"", {u"", u"", 0}},
      {u".", {u".", u"", 0}},
      {u".\\KRV", {u".", u"krv", 0}},
      {u"localhost", {u"localhost", u"", 0}},
      {u"127.0.0.1\\KRV", {u"127.0.0.1", u"krv", 0}},
      {u"pc01.corp.example.com", {u"pc01.corp.example.com", u"", 0}},
      {u"PC01\\", {u"pc01", u"", 1}},
      {u"\\KRV", {u"", u"krv", 0}},
      {u"ÉCOLE\\KRV", {u"École", u"krv", 0}},
  };
  // Typed names are lower-cased, but (local) is replaced by the computer's name in its own
  // spelling, PC01. A dot, localhost and the full DNS name do not count as this computer. The
  // capital É stays, as only the other letters are lowered.
  for (const auto& c : cases) EXPECT_EQ(split(c.name), c.expected) << kr::toUtf8(c.name);
}

TEST_F(SqlServerNameTest, WithoutAComputerNameOnlyLocalCountsAsThisComputer) {
  // The fault has no count and still holds for the second split, where PC01 can no longer be
  // recognised.
  kr::machine::armFault("GetComputerNameExW", ERROR_GEN_FAILURE);
  EXPECT_EQ(split(u"(local)\\KRV"), (Split{u"", u"krv", 1}));
  EXPECT_EQ(split(u"PC01\\KRV"), (Split{u"pc01", u"krv", 0}));
}

TEST_F(SqlServerNameTest, LeavesTheCallersNameAsItWas) {
  const std::u16string name = u"PC01\\KRV";
  std::u16string server;
  std::u16string instance;
  std::int32_t local = 0;
  SplitSqlServerName(name, server, instance, local);
  EXPECT_EQ(name, u"PC01\\KRV");
}

}  // namespace
