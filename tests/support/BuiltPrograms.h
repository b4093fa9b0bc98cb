// Where the built programs and libraries are: KR_BIN_DIR when set (ctest sets it), else
// the folder of the running test program, which the build puts beside them.
#pragma once

#include <filesystem>

namespace kr::test {

std::filesystem::path builtProgramFolder();

}  // namespace kr::test
