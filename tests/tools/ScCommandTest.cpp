// `krsetup sc` as a user types it: setting up services with their behaviour, inspecting,
// starting, stopping and reconfiguring them, on this machine and on another of the network.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "HostProcess.h"

namespace {

using kr::test::HostTest;
using ::testing::HasSubstr;
using ::testing::Not;

class ScCommandTest : public HostTest {
 protected:
  // Uses EXPECT because the ASSERT macros return from the function, which a constructor does not
  // allow. A failure here is recorded, but the test body still runs.
  ScCommandTest() {
    // Virtual time from instant 0, so that pending states last until the test moves the
    // clock to the instants it names.
    EXPECT_EQ(krsetup({"machine", "set", "clock.mode", "virtual"}).status, 0);
    EXPECT_EQ(krsetup({"machine", "set", "clock.virtual_now_ms", "0"}).status, 0);
  }

  // Cuts the output from STATE to the end of that line, for example "STATE              : 4
  // RUNNING". When there is no such line the whole output is returned, so a failed comparison
  // shows the tool's error message.
  std::string stateLine(const std::string& name) {
    const auto out = krsetup({"sc", "query", name}).out;
    const auto at = out.find("STATE");
    return at == std::string::npos ? out : out.substr(at, out.find('\n', at) - at);
  }
};

TEST_F(ScCommandTest, AServiceIsCreatedInspectedControlledAndDeleted) {
  const auto created =
      krsetup({"sc", "create", "ZORuruzur", "binPath=", "C:\\ZO\\zo.exe", "start=", "auto",
               "DisplayName=", "ZO Service", "obj=", ".\\zo", "starttime=", "2000", "stoptime=", "never"});
  EXPECT_EQ(created.status, 0) << created.err;
  EXPECT_EQ(created.out, "[SC] CreateService SUCCESS\n");

  const auto config = krsetup({"sc", "qc", "ZORuruzur"});
  EXPECT_EQ(config.status, 0) << config.err;
  for (const char* line : {"START_TYPE         : 2   AUTO_START", "BINARY_PATH_NAME   : C:\\ZO\\zo.exe",
                           "DISPLAY_NAME       : ZO Service", "SERVICE_START_NAME : .\\zo",
                           "START_TIME         : 2000 ms", "STOP_TIME          : never", "START_FAILS        : no"})
    EXPECT_THAT(config.out, HasSubstr(line));

  EXPECT_EQ(stateLine("ZORuruzur"), "STATE              : 1  STOPPED");
  const auto started = krsetup({"sc", "start", "ZORuruzur"});
  EXPECT_EQ(started.status, 0) << started.err;
  EXPECT_THAT(started.out, HasSubstr("STATE              : 2  START_PENDING"));
  // 0x7d0 is 2000, the start time given at creation.
  EXPECT_THAT(started.out, HasSubstr("WAIT_HINT          : 0x7d0"));
  // The start began at instant 0 and takes 2000 ms, so it is complete exactly at this instant.
  EXPECT_EQ(krsetup({"machine", "set", "clock.virtual_now_ms", "2000"}).status, 0);
  EXPECT_EQ(stateLine("ZORuruzur"), "STATE              : 4  RUNNING");
  EXPECT_THAT(krsetup({"sc", "stop", "ZORuruzur"}).out, HasSubstr("3  STOP_PENDING"));
  // With a stop time of `never`, the service stays pending however far the clock moves.
  EXPECT_EQ(krsetup({"machine", "set", "clock.virtual_now_ms", "999999"}).status, 0);
  EXPECT_EQ(stateLine("ZORuruzur"), "STATE              : 3  STOP_PENDING");

  // Setting the stop time to 0 also acts on the stop already under way: the service is STOPPED
  // right after, with no move of the clock.
  EXPECT_EQ(krsetup({"sc", "config", "ZORuruzur", "start=", "disabled", "stoptime=", "0"}).out,
            "[SC] ChangeServiceConfig SUCCESS\n");
  EXPECT_EQ(stateLine("ZORuruzur"), "STATE              : 1  STOPPED");
  EXPECT_THAT(krsetup({"sc", "qc", "ZORuruzur"}).out, HasSubstr("START_TYPE         : 4   DISABLED"));

  EXPECT_EQ(krsetup({"sc", "delete", "ZORuruzur"}).out, "[SC] DeleteService SUCCESS\n");
  // The list of all states is used because a stopped service would be missing from the default
  // list even if it still existed.
  EXPECT_THAT(krsetup({"sc", "query", "state=", "all"}).out, Not(HasSubstr("ZORuruzur")));
}

TEST_F(ScCommandTest, TheDefaultMachineHasTheServerServicesAndNoCompanionService) {
  const auto all = krsetup({"sc", "query", "state=", "all"});
  EXPECT_EQ(all.status, 0) << all.err;
  // The type is printed in hexadecimal: 110 is 0x10 for a service with its own process plus 0x100
  // for interactive. The service below has only the first flag.
  EXPECT_THAT(all.out, HasSubstr("SERVICE_NAME: Spooler\nDISPLAY_NAME: Print Spooler\n"
                                 "        TYPE               : 110  WIN32_OWN_PROCESS (interactive)\n"
                                 "        STATE              : 4  RUNNING"));
  EXPECT_THAT(all.out, HasSubstr("SERVICE_NAME: aspnet_state\nDISPLAY_NAME: ASP.NET State Service\n"
                                 "        TYPE               : 10  WIN32_OWN_PROCESS\n"
                                 "        STATE              : 1  STOPPED"));
  EXPECT_THAT(all.out, Not(HasSubstr("ZORuruzur")));
}

TEST_F(ScCommandTest, AListOfServicesShowsTheStatesAskedFor) {
  // The clock stands at 0 and is not moved, so this service remains in START_PENDING throughout
  // the test.
  EXPECT_EQ(krsetup({"sc", "create", "Slow", "binPath=", "C:\\slow.exe", "starttime=", "5000"}).status, 0);
  EXPECT_EQ(krsetup({"sc", "start", "Slow"}).status, 0);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> listed;
  };
  // A service that is starting counts as active, as a running one does.
  const Case cases[] = {
      {{"sc", "query"}, {"Slow", "Spooler"}},
      {{"sc", "query", "state=", "active"}, {"Slow", "Spooler"}},
      {{"sc", "query", "state=", "inactive"}, {"aspnet_state"}},
      {{"sc", "query", "state=", "ALL"}, {"Slow", "Spooler", "aspnet_state"}},
  };
  for (const auto& c : cases) {
    const auto result = krsetup(c.args);
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::string> listed;
    // Collects the names from the listing. The 14 is the length of "SERVICE_NAME: ", and each name
    // runs to the end of its line.
    for (std::size_t at = result.out.find("SERVICE_NAME: "); at != std::string::npos;
         at = result.out.find("SERVICE_NAME: ", at + 1))
      listed.push_back(result.out.substr(at + 14, result.out.find('\n', at) - at - 14));
    // Makes the comparison independent of listing order. Sorting goes by character code, so
    // capitals come first and the expected lists must follow Slow, Spooler, aspnet_state.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, c.listed) << c.args.back();
  }
  // A service asked for by name is shown whatever its state, without its display name.
  EXPECT_THAT(krsetup({"sc", "query", "aspnet_state"}).out, HasSubstr("SERVICE_NAME: aspnet_state\n        TYPE"));
}

TEST_F(ScCommandTest, FailuresAreShownAsScShowsThem) {
  // The service has to be running and refuse stops, so that stopping it fails with 1052 and not
  // with 1062 for a service that is not started.
  EXPECT_EQ(krsetup({"sc", "create", "Svc", "binPath=", "C:\\svc.exe", "stoppable=", "no"}).status, 0);
  EXPECT_EQ(krsetup({"sc", "start", "Svc"}).status, 0);
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::string kNoService = "The specified service does not exist as an installed service.\n";
  const std::string kBadName = "The filename, directory name, or volume label syntax is incorrect.\n";
  // The wording differs by command: `start` and `query` put their own name before OpenService, the
  // others do not. Creating a service fails for a name in use (1073), a display name in use
  // (1078), and a name with a slash or backslash or above 256 characters (123), hence the 257
  // letters. SRV9 was never added to the network, so its service manager cannot be reached.
  const Case cases[] = {
      {{"sc", "query", "Nope"},
       "[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\n\nThe specified service does not exist as an installed "
       "service.\n"},
      {{"sc", "start", "Nope"}, "[SC] StartService: OpenService FAILED 1060:\n\n" + kNoService},
      {{"sc", "stop", "Nope"}, "[SC] OpenService FAILED 1060:\n\n" + kNoService},
      {{"sc", "qc", "Nope"}, "[SC] OpenService FAILED 1060:\n\n" + kNoService},
      {{"sc", "config", "Nope", "start=", "auto"}, "[SC] OpenService FAILED 1060:\n\n" + kNoService},
      {{"sc", "delete", "Nope"}, "[SC] OpenService FAILED 1060:\n\n" + kNoService},
      {{"sc", "start", "Spooler"},
       "[SC] StartService FAILED 1056:\n\nAn instance of the service is already running.\n"},
      {{"sc", "stop", "aspnet_state"}, "[SC] ControlService FAILED 1062:\n\nThe service has not been started.\n"},
      {{"sc", "stop", "Svc"},
       "[SC] ControlService FAILED 1052:\n\nThe requested control is not valid for this service.\n"},
      {{"sc", "create", "Spooler", "binPath=", "x.exe"},
       "[SC] CreateService FAILED 1073:\n\nThe specified service already exists.\n"},
      {{"sc", "create", "Other", "binPath=", "x.exe", "DisplayName=", "Print Spooler"},
       "[SC] CreateService FAILED 1078:\n\nThe name is already in use as either a service name or a service display "
       "name.\n"},
      {{"sc", "\\\\SRV9", "query", "Spooler"}, "[SC] OpenSCManager FAILED 1722:\n\nThe RPC server is unavailable.\n"},
      {{"sc", "create", "ZO\\Svc", "binPath=", "x.exe"}, "[SC] CreateService FAILED 123:\n\n" + kBadName},
      {{"sc", "create", "ZO/Svc", "binPath=", "x.exe"}, "[SC] CreateService FAILED 123:\n\n" + kBadName},
      {{"sc", "create", std::string(257, 'S'), "binPath=", "x.exe"}, "[SC] CreateService FAILED 123:\n\n" + kBadName},
  };
  for (const auto& c : cases) {
    const auto result = krsetup(c.args);
    // Failures reported by the service manager exit with 1 and are printed on standard output, not
    // on the error stream.
    EXPECT_EQ(result.status, 1) << c.args[2];
    EXPECT_EQ(result.out, c.out) << c.args[2];
  }
}

TEST_F(ScCommandTest, WithoutElevationServicesCanBeQueriedButNotChanged) {
  // Only the process loses its rights; the services stay as they were, so the queries that follow
  // still succeed.
  EXPECT_EQ(krsetup({"machine", "set", "process.elevated", "0"}).status, 0);
  EXPECT_EQ(krsetup({"sc", "query", "Spooler"}).status, 0);
  EXPECT_EQ(krsetup({"sc", "qc", "Spooler"}).status, 0);
  // Each command here would succeed or fail for another reason when elevated, so error 5 shows
  // that access is checked. Only the end of the message is compared, as its start depends on the
  // command.
  for (const auto& args : std::vector<std::vector<std::string>>{{"sc", "stop", "Spooler"},
                                                                {"sc", "start", "aspnet_state"},
                                                                {"sc", "config", "Spooler", "start=", "disabled"},
                                                                {"sc", "delete", "Spooler"},
                                                                {"sc", "create", "New", "binPath=", "x.exe"}}) {
    const auto result = krsetup(args);
    EXPECT_EQ(result.status, 1) << args[1];
    EXPECT_THAT(result.out, HasSubstr("FAILED 5:\n\nAccess is denied.")) << args[1];
  }
  // Still running, so the refused stop and delete had no effect.
  EXPECT_EQ(stateLine("Spooler"), "STATE              : 4  RUNNING");
}

TEST_F(ScCommandTest, MistakesInTheCommandAreRefusedWithTheUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Covers missing words, unknown commands, options that do not belong to the command, and values
  // out of range. `boot` is a known start type, as the fifth message shows, but creating a service
  // with it is refused. A service name and state= exclude each other.
  const Case cases[] = {
      {{"sc"}, "name what to do"},
      {{"sc", "pause", "Spooler"}, "unknown sc command 'pause'"},
      {{"sc", "stop"}, "sc stop takes a service NAME"},
      {{"sc", "config", "Spooler"}, "at least one KEY= VALUE"},
      {{"sc", "config", "Spooler", "start=", "sometimes"}, "start= takes boot, system, auto, demand or disabled"},
      {{"sc", "config", "Spooler", "start="}, "option start= has no value"},
      {{"sc", "config", "Spooler", "password=", "x"}, "not password="},
      {{"sc", "create", "New"}, "sc create needs binPath= PATH"},
      {{"sc", "create", "New", "binPath=", "x.exe", "start=", "boot"}, "for drivers only"},
      {{"sc", "create", "New", "binPath=", "x.exe", "stoptime=", "-1"}, "stoptime= takes milliseconds"},
      {{"sc", "create", "New", "binPath=", "x.exe", "fails=", "maybe"}, "fails= takes yes or no"},
      {{"sc", "stop", "Spooler", "start=", "auto"}, "sc stop takes ; not start="},
      {{"sc", "query", "state=", "paused"}, "state= takes active, inactive or all, not 'paused'"},
      {{"sc", "query", "Spooler", "state=", "all"}, "not state="},
  };
  for (const auto& c : cases) {
    const auto result = krsetup(c.args);
    // Status 2 with the message on the error stream sets these mistakes apart from service
    // failures, which exit with 1.
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_THAT(result.err, HasSubstr(c.message));
  }
}

TEST_F(ScCommandTest, AnotherMachineOfTheNetworkIsReachedByItsName) {
  const std::string srv2 = (home() / "srv2").string();
  // The machine is created first and then entered in the network under SRV2, the name that the
  // commands below use after two backslashes.
  ASSERT_EQ(krsetup({"machine", "init", srv2}).status, 0);
  ASSERT_EQ(krsetup({"network", "add", "SRV2", srv2}).status, 0);
  EXPECT_EQ(
      krsetup({"sc", "\\\\SRV2", "create", "ZERedeviva", "binPath=", "C:\\T\\t.exe", "obj=", "CORP\\tracker"}).status,
      0);
  EXPECT_THAT(krsetup({"sc", "\\\\SRV2", "qc", "ZERedeviva"}).out, HasSubstr("SERVICE_START_NAME : CORP\\tracker"));
  // The service must not appear on the local machine, where its name is unknown.
  EXPECT_THAT(krsetup({"sc", "query", "ZERedeviva"}).out, HasSubstr("FAILED 1060"));
  // Opens the same folder directly, without the network name, and finds the service there: the
  // remote command did store it on that machine.
  EXPECT_THAT(krsetup({"sc", "query", "ZERedeviva", "--machine", srv2}).out, HasSubstr("1  STOPPED"));
}

}  // namespace
