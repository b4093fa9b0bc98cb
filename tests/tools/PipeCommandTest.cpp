/*
 * Checks how `krsetup pipe serve` refuses bad requests and that a machine's pipe is served by one
 * process at a time. The first test runs a table of command lines and compares exit code and
 * message. The second keeps a ServedPipe running while it starts another server on the same
 * machine, then stops it and reads what it printed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "HostProcess.h"
#include "support/ServedPipe.h"

namespace {

class PipeCommandTest : public kr::test::HostTest {};

TEST_F(PipeCommandTest, MistakesAreRefusedWithTheUsage) {
  // E9 is an accented e in Latin-1, but followed by "<" it is not valid UTF-8, which is what the
  // --reply-file case needs.
  std::ofstream(home() / "latin1.xml", std::ios::binary) << "<S>caf\xE9</S>";
  // Errors in the arguments themselves give 2; a reply that cannot be read, decoded or carried
  // gives 1.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"pipe"}, 2, "name what to do: serve"},
      {{"pipe", "serve", "--busy", "some"}, 2, "--busy 'some' is not a whole number from 0 to 100000000 or 'forever'"},
      {{"pipe", "serve", "--length", "-1"}, 2, "--length '-1' is not a whole number"},
      {{"pipe", "serve", "--reply", "x", "--reply-file", "f"}, 2, "give --reply or --reply-file, not both"},
      {{"pipe", "serve", "--colour"}, 2, "unknown argument --colour"},
      {{"pipe", "serve", "--reply-file", (home() / "latin1.xml").string()}, 1, "does not hold UTF-8 text"},
      {{"pipe", "serve", "--reply-file", (home() / "none.xml").string()}, 1, "cannot read the reply from"},
      {{"pipe", "serve", "--reply", "x", "--length", "1000000"}, 1, "longer than one pipe message carries here"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const auto result = krsetup(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

TEST_F(PipeCommandTest, OnePipeHasOneServingProcess) {
  // Has to stay alive until the second process has been turned away, as it is what occupies the
  // pipe.
  kr::test::ServedPipe served(machineRoot(), {});
  const auto second = krsetup({"pipe", "serve"});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("another process serves this pipe already"), std::string::npos) << second.err;
  served.stop();
  EXPECT_NE(served.output().find("stopped"), std::string::npos) << served.output();
}

}  // namespace
