/*
 * Checks how the state of the tracking service on a computer is found. The probe asks the service
 * over its pipe first, and only when no pipe is there does it ask the Windows service manager. A
 * served pipe, an added service or an armed fault sets the scene, and the tests compare the
 * resulting status. Some also read the log the probe wrote, which works only in a process whose
 * logging has not started before.
 */
#include <Poco/FormattingChannel.h>
#include <Poco/Logger.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machine/Faults.h"
#include "machine/Network.h"
#include "support/OwnProcessPerTest.h"
#include "support/ServedPipe.h"
#include "support/TestMachine.h"
#include "support/TestServices.h"
#include "system/ServiceStatus.h"
#include "win32/Services.h"

namespace {

using kr::test::ServedPipe;
namespace services = kr::machine::services;

// The probe's log lines go to the log file of the process's first test machine.
const kr::test::OwnProcessPerTest ownProcess{"the logging set-up runs once per process", {"TrackingServiceProbeTest"}};

constexpr const char* kTrackingService = "ZERedeviva";
constexpr const char* kLogElsewhere =
    "the log of this process went to an earlier test's machine: run this test by itself (ctest does)";

class TrackingServiceProbeTest : public kr::test::MachineTest {
 protected:
  // The log file is chosen once per process, by its first message: a test that reads
  // this machine's log needs a process whose logging has not started yet.
  static bool loggingStarted() {
    // Setting up the logging puts a formatting channel on the root logger, so finding one there
    // means that the log file is already chosen. With no channel the cast gives null, which counts
    // as not started.
    return dynamic_cast<Poco::FormattingChannel*>(Poco::Logger::root().getChannel().get()) != nullptr;
  }

  std::filesystem::path root() const { return testMachine_.root(); }

  static CServiceStatus probe(const std::u16string& server = u"PC01") {
    CServiceStatus status;
    status.server = server;
    // The query reports success even when the service is stopped, absent or out of reach, so the
    // outcome has to be read from the state.
    EXPECT_TRUE(QueryTrackingServiceState(status));
    return status;
  }

  // Drives the tracking service of this machine into a state through its manager.
  static void control(DWORD control) {
    const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    const SC_HANDLE service = OpenServiceW(manager, u"ZERedeviva", SERVICE_ALL_ACCESS);
    SERVICE_STATUS status{};
    // Any code other than a stop is taken as a request to start and is never sent to the service.
    if (control == SERVICE_CONTROL_STOP)
      EXPECT_TRUE(ControlService(service, control, &status));
    else
      EXPECT_TRUE(StartServiceW(service, 0, nullptr));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
  }

  // Keeps the lines of the Directory log source and cuts off what stands before its name, so the
  // tests need not know the time stamps. getline leaves the carriage return of a Windows line end,
  // so that is cut as well. A missing file gives an empty list.
  std::vector<std::string> logLines() const {
    std::ifstream file(root() / "drive_c" / "Windows" / "SysWOW64" / "Logs" / "KRLogging.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
      if (line.find("< Directory >") != std::string::npos)
        lines.push_back(
            line.substr(line.find("< Directory >"), line.find_last_not_of("\r") + 1 - line.find("< Directory >")));
    return lines;
  }
};

TEST_F(TrackingServiceProbeTest, AServiceThatAnswersGivesItsValues) {
  if (loggingStarted()) GTEST_SKIP() << kLogElsewhere;
  // Serves the pipe until the end of the scope, so it has to be made before the probe and outlive
  // it.
  ServedPipe served(root(), {"--database-server", "SRV1\\KRV", "--database-catalog", "Tallyvane", "--connectivity", "1",
                             "--version", "9.6.84.4680", "--logon", "CORP\\svc-track"});
  const CServiceStatus status = probe();
  EXPECT_EQ(status.state, TrackingServiceRunning);
  EXPECT_EQ(status.databaseServer, u"SRV1\\KRV");
  EXPECT_EQ(status.databaseCatalog, u"Tallyvane");
  EXPECT_EQ(status.hasConnectivity, 1);
  EXPECT_EQ(status.version.m_major, 9u);
  EXPECT_EQ(status.version.m_revision, 4680u);
  EXPECT_EQ(status.logonAccount.m_user, u"svc-track");
  EXPECT_EQ(status.logonAccount.m_domain, u"CORP");
  EXPECT_EQ(logLines(),
            (std::vector<std::string>{"< Directory > : PC01 is running ", "< Directory > : PC01 final state is 1 "}));
}

// Values absent from the reply stay empty or 0. Connectivity is a yes or no, so " 12abc" gives 1
// and not 12, and a version of just 7 fills the major number. Elements count only directly below
// the root: one level deeper they are ignored, yet the service still counts as running because it
// answered.
TEST_F(TrackingServiceProbeTest, TheReplyDecidesWhichValuesAreSet) {
  const struct {
    const char* name;
    const char* reply;
    std::u16string server;
    std::int32_t connectivity;
    std::uint32_t major;
  } cases[] = {
      {"only the server", "<S><DatabaseServer>db</DatabaseServer></S>", u"db", 0, 0},
      {"a number and letters", "<S><HasConnectivity> 12abc</HasConnectivity><Version>7</Version></S>", u"", 1, 7},
      {"nested too deep", "<S><In><DatabaseServer>db</DatabaseServer><HasConnectivity>1</HasConnectivity></In></S>",
       u"", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServedPipe served(root(), {"--reply", c.reply});
    const CServiceStatus status = probe();
    EXPECT_EQ(status.state, TrackingServiceRunning);
    EXPECT_EQ(status.databaseServer, c.server);
    EXPECT_EQ(status.hasConnectivity, c.connectivity);
    EXPECT_EQ(status.version.m_major, c.major);
  }
}

TEST_F(TrackingServiceProbeTest, AReplyThatDoesNotParseLeavesTheEarlierValues) {
  CServiceStatus status;
  status.server = u"PC01";
  status.databaseServer = u"earlier";
  status.hasConnectivity = 1;
  // The first reply holds a complete server name before the mismatched tag, and even that must not
  // be taken over. An answer that cannot be read still proves that the service runs.
  for (const char* reply : {"<S><DatabaseServer>db</S>", "not xml"}) {
    ServedPipe served(root(), {"--reply", reply});
    QueryTrackingServiceState(status);
    EXPECT_EQ(status.state, TrackingServiceRunning);
    EXPECT_EQ(status.databaseServer, u"earlier");
    EXPECT_EQ(status.hasConnectivity, 1);
  }
}

TEST_F(TrackingServiceProbeTest, APipeThatFailsGivesItsOwnStateWithoutTheManager) {
  // Running and with an account, so had the manager been asked, the state would be running and the
  // account filled. The empty account shows that it was not asked.
  kr::test::addService(kTrackingService, {}, true);
  const struct {
    std::vector<std::string> options;
    std::u16string server;
    TrackingServiceState state;
  } cases[] = {
      {{"--deny"}, u"PC01", TrackingServiceAccessDenied},
      {{"--busy", "forever"}, u"PC01", TrackingServiceOtherError},
      {{}, u"SRV9", TrackingServiceOtherError},  // off the network: 53
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.server));
    ServedPipe served(root(), c.options);
    const CServiceStatus status = probe(c.server);
    EXPECT_EQ(status.state, c.state);
    EXPECT_EQ(status.logonAccount.m_user, u"");
  }
}

TEST_F(TrackingServiceProbeTest, WithoutThePipeTheManagerTellsTheState) {
  if (loggingStarted()) GTEST_SKIP() << kLogElsewhere;
  // No pipe is served in this test, so each probe falls through to the manager. The 5000 ms for
  // starting and stopping leave room to probe in the pending states.
  kr::test::addService(kTrackingService, {.startMs = 5000, .stopMs = 5000}, false);
  EXPECT_EQ(probe().state, TrackingServiceStopped);
  control(SERVICE_CONTROL_CONTINUE);                      // a start
  EXPECT_EQ(probe().state, TrackingServiceUndetermined);  // start pending
  // Passes the whole start time, which turns start pending into running.
  kr::machine::sleepMilliseconds(5000);
  const CServiceStatus running = probe();
  EXPECT_EQ(running.state, TrackingServiceRunning);
  EXPECT_EQ(running.logonAccount.m_user, u"svc");
  // The manager knows the account but nothing of the database, so those values stay empty.
  EXPECT_EQ(running.databaseServer, u"");
  control(SERVICE_CONTROL_STOP);
  EXPECT_EQ(probe().state, TrackingServiceStopped);  // stop pending
  EXPECT_EQ(logLines().size(), 8u);                  // the manager line and the final state, per query
}

TEST_F(TrackingServiceProbeTest, AManagerThatCannotAnswerGivesItsError) {
  kr::test::addService(kTrackingService, {}, true);
  const struct {
    const char* point;
    DWORD code;
    TrackingServiceState state;
  } cases[] = {
      {"OpenSCManagerW", RPC_S_SERVER_UNAVAILABLE, TrackingServiceServerUnreachable},
      {"OpenSCManagerW", ERROR_ACCESS_DENIED, TrackingServiceAccessDenied},
      {"OpenServiceW", ERROR_SERVICE_DOES_NOT_EXIST, TrackingServiceNotInstalled},
      {"OpenSCManagerW", ERROR_INVALID_NAME, TrackingServiceUndetermined},
      {"QueryServiceStatus", ERROR_INVALID_HANDLE, TrackingServiceUndetermined},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point + std::string(" ") + std::to_string(c.code));
    // The service runs, so without the fault each case would give that state. The count of 1 uses
    // the fault up within its own probe. Codes with no state of their own, such as
    // ERROR_INVALID_NAME, end as undetermined.
    kr::machine::armFault(c.point, c.code, 1);
    EXPECT_EQ(probe().state, c.state);
  }
}

TEST_F(TrackingServiceProbeTest, AServiceThatIsNotInstalledOrNotOpenToTheCallerHasNoAccount) {
  if (loggingStarted()) GTEST_SKIP() << kLogElsewhere;
  CServiceStatus status;
  status.server = u"PC01";
  // An account from an earlier query must be cleared, or it would be shown for a service that is
  // not there.
  status.logonAccount.SetFromText(u"CORP\\old");
  QueryTrackingServiceState(status);
  EXPECT_EQ(status.state, TrackingServiceNotInstalled);
  EXPECT_EQ(status.logonAccount.m_user, u"");
  EXPECT_EQ(logLines(), (std::vector<std::string>{
                            "< Directory > : PC01 admin pipe is unreachable, attempting to get state from windows ",
                            "< Directory > : PC01 final state is 3 "}));

  kr::test::addService(kTrackingService, {}, true);
  // The service is installed now but may not be opened without elevation, which must not be
  // reported as not installed.
  testMachine_.machine().setFact("process.elevated", "0");
  EXPECT_EQ(probe().state, TrackingServiceAccessDenied);
}

TEST_F(TrackingServiceProbeTest, AnotherMachineOfTheNetworkIsAskedTheSameWays) {
  kr::test::TemporaryFolder primary;
  // Makes a second machine in its own folder, which addPeer then puts on the network as SRV1.
  kr::machine::Machine::init(primary.path().string());
  kr::machine::network::addPeer("SRV1", primary.path().string());
  {
    // The inner block ends the pipe, so that the later probes of SRV1 have only the manager to
    // ask.
    ServedPipe served(primary.path(), {"--database-catalog", "Remote"});
    const CServiceStatus status = probe(u"SRV1");
    EXPECT_EQ(status.state, TrackingServiceRunning);
    EXPECT_EQ(status.databaseCatalog, u"Remote");
  }
  // Nobody serves the pipe there now, and the service is not installed there.
  EXPECT_EQ(probe(u"SRV1").state, TrackingServiceNotInstalled);
  // Computer names are matched without regard to case.
  EXPECT_EQ(probe(u"srv1").state, TrackingServiceNotInstalled);
  // The machine is off: its pipe has no network path (53).
  std::filesystem::remove(primary.path() / "machine.db");
  // An unreachable machine ends at the pipe error, without going on to the manager as a missing
  // pipe does.
  EXPECT_EQ(probe(u"SRV1").state, TrackingServiceOtherError);
}

}  // namespace
