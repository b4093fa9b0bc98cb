// What a `krsetup reg` command line asks for, read in the conventions of Windows' reg
// tool, without touching a machine.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/RegistryStore.h"
#include "win32/Registry.h"

namespace krsetup::reg {

enum class Operation { Help, Query, Add, Delete, Access };

struct Request {
  Operation operation = Operation::Help;
  // The operation whose usage Help shows, empty for the whole command's.
  std::string helpFor;
  kr::machine::registry::Root root{};
  // The key's path below its root as typed, without a trailing backslash.
  std::vector<std::string> path;
  // /v NAME, or "" for /ve; add without either sets the default value.
  std::optional<std::string> valueName;
  bool allValues = false;  // delete /va
  bool recursive = false;  // query /s
  bool force = false;      // /f
  bool view64 = true;      // /reg:32 or /reg:64
  DWORD type = REG_SZ;     // add /t
  std::vector<std::uint8_t> data;
  kr::machine::registry::AccessRule access{};
  std::string machine;  // --machine DIR
};

// A command line that Windows' reg tool refuses: the message, and the operation whose
// usage the user should look at.
class SyntaxError : public std::runtime_error {
 public:
  SyntaxError(const std::string& message, std::string operation)
      : std::runtime_error(message), operation_(std::move(operation)) {}
  const std::string& operation() const { return operation_; }

 private:
  std::string operation_;
};

// Reads the arguments after `krsetup reg`; throws SyntaxError for a command line that
// Windows' reg tool refuses (exit status 1 there) and changes nothing.
Request parseRequest(const std::vector<std::string>& args);

}  // namespace krsetup::reg
