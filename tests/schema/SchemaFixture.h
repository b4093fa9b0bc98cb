// A test with its own machine, the library loaded on it, and the library's schema objects split
// into instances by where they lie: the constant objects in read-only pages, the built columns
// in writable ones.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ExpectedSchema.h"
#include "LoadedSchema.h"
#include "support/TestMachine.h"

namespace kr::test {

// The library includes the schema header in one source file.
inline constexpr std::size_t kInstancesInLibrary = 1;

struct SchemaInstance {
  std::vector<const FoundObject*> constantObjects;
  std::vector<const FoundObject*> builtColumns;
};

class SchemaTest : public MachineTest {
 protected:
  void SetUp() override;

  std::vector<ExpectedBlock> expected_;
  std::unique_ptr<LoadedLibrary> library_;
  std::vector<FoundObject> objects_;
  std::vector<SchemaInstance> instances_;
};

}  // namespace kr::test
