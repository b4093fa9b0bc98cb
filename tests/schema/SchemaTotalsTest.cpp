// The totals of one schema instance: objects per kind and column type, and how often each
// declared flag, attribute and value occurs.
#include <functional>
#include <string>

#include "SchemaFixture.h"

namespace kr::test {
namespace {

using SchemaTotalsTest = SchemaTest;

// Kinds 1 and 2 are grouped because both carry a flag that is counted below; the two kind rows
// tell them apart.
bool isTable(const FoundObject& o) { return o.kind == 1 || o.kind == 2; }
// The type is compared only once the kind is 5, so the same type number on an object of another
// kind is never counted as a column.
bool isColumn(const FoundObject& o, int type) { return o.kind == 5 && o.type == type; }

// Counts the objects of an instance against a table of conditions that overlap. Groups have to add
// up, so one object too many shows in several rows: 38 tables, 21 statements and 416 columns make
// the 475 objects.
TEST_F(SchemaTotalsTest, OneInstanceHoldsTheDeclaredNumbers) {
  struct Case {
    const char* what;
    std::function<bool(const FoundObject&)> counts;
    std::size_t expected;
  };
  // The six types split the 416 columns without a remainder: 61 + 203 + 31 + 14 + 105 + 2. The 121
  // built objects equal the 14 time, 105 wide-string and 2 e-mail columns, which leaves 354
  // constant ones. A column added to the schema therefore changes its type, storage and value rows
  // as well as both totals.
  const Case cases[] = {
      {"objects", [](const FoundObject&) { return true; }, 475},
      {"table-like objects", isTable, 38},
      {"kind 1", [](const FoundObject& o) { return o.kind == 1; }, 22},
      {"kind 2", [](const FoundObject& o) { return o.kind == 2; }, 16},
      {"statements", [](const FoundObject& o) { return o.kind == 4; }, 21},
      {"columns", [](const FoundObject& o) { return o.kind == 5; }, 416},
      {"boolean columns", [](const FoundObject& o) { return isColumn(o, 1); }, 61},
      {"integer columns", [](const FoundObject& o) { return isColumn(o, 2); }, 203},
      {"double columns", [](const FoundObject& o) { return isColumn(o, 3); }, 31},
      {"time columns", [](const FoundObject& o) { return isColumn(o, 4); }, 14},
      {"wide-string columns", [](const FoundObject& o) { return isColumn(o, 5); }, 105},
      {"e-mail columns", [](const FoundObject& o) { return isColumn(o, 6); }, 2},
      {"constant objects", [](const FoundObject& o) { return o.readOnly; }, 354},
      {"built objects", [](const FoundObject& o) { return !o.readOnly; }, 121},
      {"columns with a reserved word other than 0", [](const FoundObject& o) { return o.kind == 5 && o.reserved; }, 0},
      {"tables with flag 1", [](const FoundObject& o) { return isTable(o) && o.flag == 1; }, 5},
      {"tables with flag 0", [](const FoundObject& o) { return isTable(o) && o.flag == 0; }, 33},
      {"statements 1, 1",
       [](const FoundObject& o) { return o.kind == 4 && o.firstAttribute == 1 && o.secondAttribute == 1; }, 14},
      {"statements 1, 2",
       [](const FoundObject& o) { return o.kind == 4 && o.firstAttribute == 1 && o.secondAttribute == 2; }, 6},
      {"statements 0, 0",
       [](const FoundObject& o) { return o.kind == 4 && o.firstAttribute == 0 && o.secondAttribute == 0; }, 1},
      {"booleans declared 1", [](const FoundObject& o) { return isColumn(o, 1) && o.boolValue == 1; }, 3},
      {"booleans declared 0", [](const FoundObject& o) { return isColumn(o, 1) && o.boolValue == 0; }, 58},
      {"integers with first field 1", [](const FoundObject& o) { return isColumn(o, 2) && o.intFirst == 1; }, 22},
      {"integers with first field 0", [](const FoundObject& o) { return isColumn(o, 2) && o.intFirst == 0; }, 181},
      {"integers with second field 1", [](const FoundObject& o) { return isColumn(o, 2) && o.intSecond == 1; }, 4},
      {"integers with second field 1023", [](const FoundObject& o) { return isColumn(o, 2) && o.intSecond == 1023; },
       1},
      {"integers with second field 0", [](const FoundObject& o) { return isColumn(o, 2) && o.intSecond == 0; }, 198},
      {"doubles declared 0.0", [](const FoundObject& o) { return isColumn(o, 3) && o.doubleValue == 0.0; }, 31},
      {"wide strings of 1023", [](const FoundObject& o) { return isColumn(o, 5) && o.maxLength == 1023; }, 100},
      {"wide strings of 50", [](const FoundObject& o) { return isColumn(o, 5) && o.maxLength == 50; }, 2},
      {"wide strings of 1024", [](const FoundObject& o) { return isColumn(o, 5) && o.maxLength == 1024; }, 2},
      {"wide strings of 4000", [](const FoundObject& o) { return isColumn(o, 5) && o.maxLength == 4000; }, 1},
      {"e-mail columns of 1023", [](const FoundObject& o) { return isColumn(o, 6) && o.maxLength == 1023; }, 2},
  };
  // Each instance is held to the full totals by itself, so a second copy of the schema would have
  // to contain all 475 objects again.
  for (const auto& instance : instances_) {
    // The fixture keeps constant and built objects apart; they are joined again because rows such
    // as the one for all objects span both.
    std::vector<const FoundObject*> all = instance.constantObjects;
    all.insert(all.end(), instance.builtColumns.begin(), instance.builtColumns.end());
    for (const auto& c : cases) {
      std::size_t count = 0;
      // One object can satisfy several rows: a wide string of length 50 counts among the objects,
      // the columns, the wide-string columns and the wide strings of 50.
      for (const auto* object : all) count += c.counts(*object) ? 1 : 0;
      EXPECT_EQ(count, c.expected) << c.what;
    }
  }
}

}  // namespace
}  // namespace kr::test
