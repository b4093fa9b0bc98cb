/*
 * Prepares each schema test: reads the expected blocks, loads the library, and splits its objects
 * by writability into equal runs, one per instance.
 */
#include "SchemaFixture.h"

namespace kr::test {

void SchemaTest::SetUp() {
  expected_ = readExpectedSchema();
  ASSERT_EQ(expected_.size(), 31u);
  std::size_t constantPerInstance = 0, builtPerInstance = 0;
  for (const auto& block : expected_) {
    constantPerInstance += block.constantObjects.size();
    builtPerInstance += block.builtColumns.size();
  }
  library_ = std::make_unique<LoadedLibrary>();
  objects_ = library_->schemaObjects();

  std::vector<const FoundObject*> constant, built;
  // The pointers refer into objects_, which must not change size afterwards.
  for (const auto& object : objects_) (object.readOnly ? constant : built).push_back(&object);
  ASSERT_EQ(constant.size(), kInstancesInLibrary * constantPerInstance);
  ASSERT_EQ(built.size(), kInstancesInLibrary * builtPerInstance);
  // The counts checked above keep these slices in bounds; with n objects per instance, the second
  // takes n up to 2n.
  for (std::size_t i = 0; i < kInstancesInLibrary; ++i)
    instances_.push_back(
        {{constant.begin() + i * constantPerInstance, constant.begin() + (i + 1) * constantPerInstance},
         {built.begin() + i * builtPerInstance, built.begin() + (i + 1) * builtPerInstance}});
}

}  // namespace kr::test
