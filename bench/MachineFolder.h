// A fresh default machine in a temporary folder, made current for a benchmark and
// removed with it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "machine/Machine.h"

namespace kr::bench {

class MachineFolder {
 public:
  MachineFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "krbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    root_ = pattern;
    machine::Machine::init(root_);
    machine::Machine::use(root_);
  }
  ~MachineFolder() {
    machine::Machine::release();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  MachineFolder(const MachineFolder&) = delete;
  MachineFolder& operator=(const MachineFolder&) = delete;
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

}  // namespace kr::bench
