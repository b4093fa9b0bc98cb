// What the custom-action library puts on the C run-time's exit list while it loads, and how
// often each entry runs. This program defines __cxa_atexit itself, so the library's
// registrations reach it before the run-time's: each of the library's entries is passed on
// wrapped, and counts its calls when the unload runs it.
#pragma once

#include <cstddef>
#include <span>

namespace kr::test {

struct RecordedExit {
  void (*function)(void*) = nullptr;
  void* argument = nullptr;  // the object a destructor entry destroys
  int calls = 0;
};

// The library's entries in the order they were registered, since this program started.
std::span<const RecordedExit> recordedLibraryExits();

}  // namespace kr::test
