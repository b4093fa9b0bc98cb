/*
 * Stands in front of the run-time's __cxa_atexit for the whole process. A registration whose
 * handle lies in the library takes a slot in a fixed table and is passed on as runRecorded with
 * that slot; other registrations go through unchanged.
 */
#include "ExitListRecorder.h"

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cstring>

namespace kr::test {

namespace {

constexpr const char* kLibraryFileName = "libKRInstallNative.so";

// Room for the library's entries of many loads; constant-initialised, so that registrations
// made before this program's own initialisation find it ready.
constinit std::array<RecordedExit, 16384> recorded{};
constinit std::atomic<std::size_t> recordedCount{0};

using AtExit = int (*)(void (*)(void*), void*, void*);

AtExit runTimeAtExit() {
  // RTLD_NEXT skips this program's own definition, which a plain call would enter again without
  // end.
  static const AtExit next = reinterpret_cast<AtExit>(dlsym(RTLD_NEXT, "__cxa_atexit"));
  return next;
}

bool belongsToLibrary(void* dsoHandle) {
  Dl_info info{};
  if (!dsoHandle || !dladdr(dsoHandle, &info) || !info.dli_fname) return false;
  const char* slash = std::strrchr(info.dli_fname, '/');
  return std::strcmp(slash ? slash + 1 : info.dli_fname, kLibraryFileName) == 0;
}

void runRecorded(void* entry) {
  auto& exit = *static_cast<RecordedExit*>(entry);
  ++exit.calls;
  exit.function(exit.argument);
}

}  // namespace

std::span<const RecordedExit> recordedLibraryExits() { return {recorded.data(), recordedCount.load()}; }

}  // namespace kr::test

extern "C" [[gnu::visibility("default")]] int __cxa_atexit(void (*function)(void*), void* argument, void* dsoHandle) {
  using namespace kr::test;
  if (belongsToLibrary(dsoHandle)) {
    const std::size_t slot = recordedCount.load();
    // Once the table is full, further entries still get registered, but unwrapped and uncounted.
    if (slot < recorded.size()) {
      recorded[slot] = {function, argument, 0};
      recordedCount.store(slot + 1);
      // The slot's address stays valid until the exit list runs, because the table is static and
      // never moves.
      return runTimeAtExit()(runRecorded, &recorded[slot], dsoHandle);
    }
  }
  return runTimeAtExit()(function, argument, dsoHandle);
}
