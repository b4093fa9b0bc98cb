// What loading and unloading the library does to the schema objects: the time columns take the
// machine's time of the load, and an unload destroys what the load built.
#include <map>
#include <string>

#include "ExitListRecorder.h"
#include "LoadedSchema.h"
#include "SchemaFixture.h"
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
  LoadedLibrary first;
  const auto firstValues = timeColumnValues(first);
  ASSERT_TRUE(first.unload());

  machine::sleepMilliseconds(60'000);
  LoadedLibrary second;
  const auto secondValues = timeColumnValues(second);
  ASSERT_EQ(secondValues.size(), firstValues.size());
  for (std::size_t i = 0; i < secondValues.size(); ++i) EXPECT_EQ(secondValues[i], firstValues[i] + 60);
}

TEST_F(SchemaLoadTest, AnUnloadReleasesEveryTextOnceAndDestroysNoOtherSchemaObject) {
  // The texts are empty and own no memory, so the sanitizers cannot see them released: the
  // exit list shows it. Each wide-string and e-mail column puts its destructor there once;
  // time columns and constant objects put nothing.
  const std::size_t earlier = recordedLibraryExits().size();
  LoadedLibrary library;
  const auto objects = library.schemaObjects();
  const auto exits = recordedLibraryExits().subspan(earlier);

  std::map<const void*, int> entriesPerObject;
  for (const auto& exit : exits) {
    ++entriesPerObject[exit.argument];
    EXPECT_EQ(exit.calls, 0) << "an exit entry ran while the library was loaded";
  }
  std::size_t textColumns = 0;
  for (const auto& object : objects) {
    const bool ownsText = object.kind == 5 && (object.type == 5 || object.type == 6);
    textColumns += ownsText ? 1 : 0;
    EXPECT_EQ(entriesPerObject[object.address], ownsText ? 1 : 0) << object.line;
  }
  EXPECT_EQ(textColumns, kInstancesInLibrary * 107);

  ASSERT_TRUE(library.unload());
  // Every entry of the library, the text columns' among them, ran once.
  for (const auto& exit : exits) EXPECT_EQ(exit.calls, 1) << "exit entry for " << exit.argument;
}

}  // namespace
}  // namespace kr::test
