/*
 * Makes a uniquely named temporary folder, sets up a machine inside it and makes that one current,
 * then registers its removal for when the process exits.
 */
#include "FuzzMachine.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "machine/Machine.h"

namespace kr::fuzz {

namespace {

std::string machineFolder;

void removeMachine() {
  // Released before its files are deleted; the error code keeps a failed removal from throwing.
  machine::Machine::release();
  std::error_code ec;
  std::filesystem::remove_all(machineFolder, ec);
}

}  // namespace

void useTemporaryMachine() {
  std::string pattern = (std::filesystem::temp_directory_path() / "krfuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  machineFolder = pattern;
  machine::Machine::init(machineFolder + "/machine");
  machine::Machine::use(machineFolder + "/machine");
  std::atexit(removeMachine);
}

}  // namespace kr::fuzz
