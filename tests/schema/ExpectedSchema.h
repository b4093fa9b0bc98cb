// The expected schema of the product database, read from ExpectedSchema.txt: per declaration
// block, its objects as lines of that file, split into the constant objects (tables, boolean,
// integer and double columns, then statements) and the columns built at load.
#pragma once

#include <string>
#include <vector>

namespace kr::test {

struct ExpectedBlock {
  int number = 0;
  std::vector<std::string> constantObjects;
  std::vector<std::string> builtColumns;
};

// The blocks in declaration order; throws std::runtime_error for a file it cannot read.
std::vector<ExpectedBlock> readExpectedSchema();

}  // namespace kr::test
