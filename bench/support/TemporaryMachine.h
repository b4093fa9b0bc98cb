// A fresh emulated machine in a temporary folder, current while it lives.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "machine/Machine.h"

// Creates a uniquely named temporary folder, initialises a machine in it and makes that machine
// current until the destructor releases it and deletes the folder. Copying is barred because two
// owners would both release and delete.
class TemporaryMachine {
 public:
  TemporaryMachine() {
    std::string pattern = (std::filesystem::temp_directory_path() / "krbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    root_ = pattern;
    kr::machine::Machine::init(root_);
    kr::machine::Machine::use(root_);
  }
  ~TemporaryMachine() {
    kr::machine::Machine::release();
    // With an error code remove_all does not throw on a file it cannot delete, which in a
    // destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TemporaryMachine(const TemporaryMachine&) = delete;
  TemporaryMachine& operator=(const TemporaryMachine&) = delete;
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};
