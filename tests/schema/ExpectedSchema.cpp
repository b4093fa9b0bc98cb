/*
 * Reads the expected schema file line by line. A "block" line opens a new block, and each later
 * object line joins the last one opened, in file order, which callers compare by position.
 */
#include "ExpectedSchema.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kr::test {

namespace {

bool isBuiltColumn(const std::string& line) {
  std::istringstream fields(line);
  std::string word, name, type;
  fields >> word >> name >> type;
  return word == "column" && (type == "time" || type == "string" || type == "email");
}

}  // namespace

std::vector<ExpectedBlock> readExpectedSchema() {
  std::ifstream file(KR_EXPECTED_SCHEMA_FILE);
  if (!file) throw std::runtime_error("cannot read " KR_EXPECTED_SCHEMA_FILE);
  std::vector<ExpectedBlock> blocks;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    // "block 12" gives the number 12, as the prefix is six characters long.
    if (line.rfind("block ", 0) == 0)
      blocks.push_back({std::stoi(line.substr(6)), {}, {}});
    else if (blocks.empty())
      throw std::runtime_error("object outside a block: " + line);
    else if (isBuiltColumn(line))
      blocks.back().builtColumns.push_back(line);
    else
      blocks.back().constantObjects.push_back(line);
  }
  return blocks;
}

}  // namespace kr::test
