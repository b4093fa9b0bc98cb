// The machine's own secret: a random key created with the machine, kept in a file of
// the machine root that only its owner can read. Data protection seals under it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "win32/Types.h"

namespace kr::machine {

inline constexpr std::size_t kMachineKeySize = 32;
using MachineKey = std::array<std::uint8_t, kMachineKeySize>;

// The key of the machine in root, made when the machine was made and never again.
// Throws MachineError, naming the file, when the key is missing, damaged or unreadable.
KRAPI MachineKey machineKey(const std::string& root);

}  // namespace kr::machine
