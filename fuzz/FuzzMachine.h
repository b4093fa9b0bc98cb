// A fresh emulated machine in a temporary folder for a target whose parser reads the
// machine (its key, clock or registry); removed when the target exits.
#pragma once

namespace kr::fuzz {

// Makes the machine and makes it current; call once, from LLVMFuzzerInitialize.
void useTemporaryMachine();

}  // namespace kr::fuzz
