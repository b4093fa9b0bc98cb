/*
 * Finds the folder of the built programs; an empty KR_BIN_DIR counts as not set.
 */
#include "support/BuiltPrograms.h"

#include <cstdlib>

namespace kr::test {

std::filesystem::path builtProgramFolder() {
  if (const char* bin = std::getenv("KR_BIN_DIR"); bin && *bin) return bin;
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

}  // namespace kr::test
