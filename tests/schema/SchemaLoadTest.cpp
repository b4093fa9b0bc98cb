// What loading and unloading the library does to the schema objects: the time columns take the
// machine's time of the load, and an unload destroys what the load built.
#include <string>

#include "LoadedSchema.h"
#include "crt/Time.h"
#include "machine/Clock.h"
#include "support/TestMachine.h"

namespace kr::test {
namespace {

using SchemaLoadTest = MachineTest;

std::vector<std::int64_t> timeColumnValues(const LoadedLibrary& library) {
  std::vector<std::int64_t> values;
  for (const auto& object : library.schemaObjects())
    if (object.kind == 5 && object.type == 4) values.push_back(object.timeValue);
  return values;
}

TEST_F(SchemaLoadTest, TimeColumnsHoldTheMachineTimeOfTheLoad) {
  struct Case {
    const char* clock;
    bool isVirtual;
  };
  for (const Case c : {Case{"virtual clock", true}, Case{"real clock", false}}) {
    SCOPED_TRACE(c.clock);
    if (c.isVirtual)
      machine::useVirtualClock(kTestEpochMs + 86'400'000);
    else
      machine::useRealClock();
    const __time64_t before = _time64(nullptr);
    LoadedLibrary library;
    const __time64_t after = _time64(nullptr);

    const auto values = timeColumnValues(library);
    EXPECT_EQ(values.size(), 14u);
    for (const auto value : values) {
      EXPECT_GE(value, before);
      EXPECT_LE(value, after);
    }
    ASSERT_TRUE(library.unload());
  }
}

TEST_F(SchemaLoadTest, AnUnloadedLibraryBuildsItsColumnsAgainOnTheNextLoad) {
  // Under the sanitizers, a text released twice or never fails the program.
  LoadedLibrary first;
  const auto firstValues = timeColumnValues(first);
  ASSERT_TRUE(first.unload());

  machine::sleepMilliseconds(60'000);
  LoadedLibrary second;
  const auto secondValues = timeColumnValues(second);
  ASSERT_EQ(secondValues.size(), firstValues.size());
  for (std::size_t i = 0; i < secondValues.size(); ++i) EXPECT_EQ(secondValues[i], firstValues[i] + 60);
}

}  // namespace
}  // namespace kr::test
