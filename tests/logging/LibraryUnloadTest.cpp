/*
 * Loads a probe library, logs through it, unloads it and then uses POCO's loggers again, to show
 * that nothing in POCO still points into the unloaded code.
 */
#include <Poco/Logger.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "LoggingFixture.h"
#include "support/BuiltPrograms.h"

namespace kr::test {
namespace {

using LibraryUnloadTest = LoggingTest;

std::string ProbeLibrary() { return (builtProgramFolder() / "libkrloggingprobe.so").string(); }

TEST_F(LibraryUnloadTest, UnloadingTheLibraryTakesItsChainOffPocosLoggers) {
  void* library = dlopen(ProbeLibrary().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto* logThroughTheProbe = reinterpret_cast<void (*)()>(dlsym(library, "LogThroughTheProbe"));
  ASSERT_NE(logThroughTheProbe, nullptr);
  logThroughTheProbe();
  dlclose(library);

  // POCO outlives the library: its loggers no longer lead to the library's formatter.
  Poco::Logger::get("Database").debug("after unloading");
  // A pointer left behind would lead into unmapped memory here; the file also shows that neither
  // late message was written.
  Poco::Logger::root().fatal("after unloading");
  EXPECT_EQ(readDefaultLog(), BannerEntry() + RegularEntry("Debug", "Database", "from the probe library"));
}

}  // namespace
}  // namespace kr::test
