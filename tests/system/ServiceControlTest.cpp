// Stopping, starting, disabling and enabling services and waiting for them, on virtual
// time: each poll moves the clock on by half a second, so the time a call took tells how
// many polls it made.
#include <gtest/gtest.h>

#include "machine/Faults.h"
#include "machine/Machine.h"
#include "support/TestMachine.h"
#include "support/TestServices.h"
#include "system/ServiceControl.h"

namespace {

using kr::machine::services::Behaviour;
using kr::machine::services::kNever;
using kr::test::addService;
using kr::test::elapsedDuring;
using kr::test::startTypeOf;
using kr::test::stateOf;

// Put into the error before a call. Finding it afterwards proves that the call never wrote an
// error, which is what a wait that merely ran out of time must do.
constexpr DWORD kUnwritten = 0xDEADBEEF;

// One wait and what it must give. The behaviour lists the start time and stop time in
// milliseconds, then whether the start fails, then whether a stop is accepted. The elapsed time
// divided by 500 is the number of polls.
struct WaitCase {
  const char* label;
  Behaviour behaviour;
  bool running;
  DWORD startType;
  const char16_t* machine;
  int seconds;
  int result;
  DWORD error;
  std::int64_t elapsedMs;
};

using WaitFunction = int (*)(std::u16string, std::u16string, int, DWORD&);

// Runs one wait on a machine of its own and checks its result, error and time taken.
void checkWait(const WaitCase& c, WaitFunction wait) {
  // Must exist before addService, which takes no machine and adds the service to the current one.
  const kr::test::TestMachine machine;
  addService("Svc", c.behaviour, c.running, c.startType);
  DWORD error = kUnwritten;
  // No expected result is -1, so it cannot be mistaken for an answer.
  int result = -1;
  const auto elapsed = elapsedDuring([&] { result = wait(c.machine, u"Svc", c.seconds, error); });
  EXPECT_EQ(result, c.result) << c.label;
  EXPECT_EQ(error, c.error) << c.label;
  EXPECT_EQ(elapsed, c.elapsedMs) << c.label;
}

// Each case runs on a machine of its own.
class ServiceControlTest : public ::testing::Test {};

TEST_F(ServiceControlTest, StopWaitsForTheStoppedStateOrTheEndOfTheTime) {
  const WaitCase cases[] = {
      {"stops in 2 s", {0, 2000, false, true}, true, SERVICE_AUTO_START, u".", 60, 0, kUnwritten, 2000},
      {"stops at once: seen at the first poll",
       {0, 0, false, true},
       true,
       SERVICE_AUTO_START,
       u".",
       60,
       0,
       kUnwritten,
       500},
      {"stops just after a poll", {0, 2001, false, true}, true, SERVICE_AUTO_START, u".", 60, 0, kUnwritten, 2500},
      {"0 seconds: control sent, no poll", {0, 0, false, true}, true, SERVICE_AUTO_START, u".", 0, 2, kUnwritten, 0},
      {"negative seconds", {0, 0, false, true}, true, SERVICE_AUTO_START, u".", -3, 2, kUnwritten, 0},
      {"never stops: every poll", {0, kNever, false, true}, true, SERVICE_AUTO_START, u".", 3, 2, kUnwritten, 3000},
      {"slower than the time", {0, 3000, false, true}, true, SERVICE_AUTO_START, u".", 1, 2, kUnwritten, 1000},
      {"already stopped", {}, false, SERVICE_AUTO_START, u".", 60, 1, ERROR_SERVICE_NOT_ACTIVE, 0},
      {"refuses the stop",
       {0, 0, false, false},
       true,
       SERVICE_AUTO_START,
       u".",
       60,
       1,
       ERROR_INVALID_SERVICE_CONTROL,
       0},
      {"machine off the network", {}, true, SERVICE_AUTO_START, u"SRV9", 60, 1, RPC_S_SERVER_UNAVAILABLE, 0},
  };
  // The sleep comes before the query, so a service that stops at once still costs 500 ms, and one
  // that needs 2001 ms is seen at the fifth poll, at 2500 ms. Three seconds allow six polls.
  // Result 2 means the stop was sent but not seen to finish, and 1 means it could not be sent,
  // which is when an error is written.
  for (const auto& c : cases) checkWait(c, StopServiceAndWait);
}

TEST_F(ServiceControlTest, StartWaitsForTheRunningStateOrTheEndOfTheTime) {
  const WaitCase cases[] = {
      {"starts in 1 s", {1000, 0, false, true}, false, SERVICE_DEMAND_START, u".", 60, 0, kUnwritten, 1000},
      {"starts at once", {0, 0, false, true}, false, SERVICE_DEMAND_START, u".", 60, 0, kUnwritten, 500},
      {"0 seconds: started, no poll", {0, 0, false, true}, false, SERVICE_DEMAND_START, u".", 0, 1, kUnwritten, 0},
      {"fails to start: every poll", {500, 0, true, true}, false, SERVICE_DEMAND_START, u".", 5, 1, kUnwritten, 5000},
      {"already running", {}, true, SERVICE_DEMAND_START, u".", 60, 1, ERROR_SERVICE_ALREADY_RUNNING, 0},
      {"disabled", {}, false, SERVICE_DISABLED, u".", 60, 1, ERROR_SERVICE_DISABLED, 0},
  };
  // Unlike a stop, a start has no result of its own for running out of time: it gives 1, as a
  // refused start does. Only the error tells them apart, staying unwritten after a timeout. A
  // service that fails to start does not end the wait early: 5 seconds take all ten polls.
  for (const auto& c : cases) checkWait(c, StartServiceAndWait);
}

TEST_F(ServiceControlTest, AbsentServicesAndMissingRightsFailWithTheOpensError) {
  kr::test::TestMachine machine;
  DWORD error = kUnwritten;
  EXPECT_EQ(StopServiceAndWait(u".", u"Nope", 60, error), 1);
  EXPECT_EQ(error, ERROR_SERVICE_DOES_NOT_EXIST);
  // Reset, or the error left by the stop would satisfy the check on the start.
  error = kUnwritten;
  EXPECT_EQ(StartServiceAndWait(u".", u"Nope", 60, error), 1);
  EXPECT_EQ(error, ERROR_SERVICE_DOES_NOT_EXIST);

  // Without elevation the service cannot be opened for stopping, so the call fails before any
  // control is sent and Spooler keeps running.
  machine.machine().overrideFact("process.elevated", "0");
  error = kUnwritten;
  EXPECT_EQ(StopServiceAndWait(u".", u"Spooler", 60, error), 1);
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(stateOf("Spooler"), SERVICE_RUNNING);
}

TEST_F(ServiceControlTest, AFailedQueryCountsAsAPollThatDidNotSeeTheState) {
  const kr::test::TestMachine machine;
  addService("Svc", {0, 0, false, true}, true);
  // The first two queries fail, at 500 and 1000 ms. The third, at 1500 ms, sees the stopped state,
  // so the wait succeeds and the error of the failed queries is not passed on.
  kr::machine::armFault("QueryServiceStatus", ERROR_ACCESS_DENIED, 2);
  DWORD error = kUnwritten;
  int result = -1;
  EXPECT_EQ(elapsedDuring([&] { result = StopServiceAndWait(u".", u"Svc", 60, error); }), 1500);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(error, kUnwritten);
}

// The start type may change only once the service is seen stopped. A stop that times out gives 2
// and one that is refused gives 1, and both leave automatic start in place. A service stopped
// already counts as success here, though StopServiceAndWait gives 1 for it.
TEST_F(ServiceControlTest, DisablingStopsFirstAndDisablesOnlyAStoppedService) {
  struct Case {
    const char* label;
    Behaviour behaviour;
    bool running;
    const char* fault;
    bool elevated;
    int result;
    DWORD startType;
    DWORD state;
  };
  const Case cases[] = {
      {"stops in time", {0, 2000, false, true}, true, nullptr, true, 0, SERVICE_DISABLED, SERVICE_STOPPED},
      {"stopped already", {}, false, nullptr, true, 0, SERVICE_DISABLED, SERVICE_STOPPED},
      {"stop times out", {0, kNever, false, true}, true, nullptr, true, 2, SERVICE_AUTO_START, SERVICE_STOP_PENDING},
      {"refuses the stop", {0, 0, false, false}, true, nullptr, true, 1, SERVICE_AUTO_START, SERVICE_RUNNING},
      {"change refused",
       {0, 0, false, true},
       true,
       "ChangeServiceConfigW",
       true,
       1,
       SERVICE_AUTO_START,
       SERVICE_STOPPED},
      {"not elevated", {0, 0, false, true}, true, nullptr, false, 1, SERVICE_AUTO_START, SERVICE_RUNNING},
  };
  for (const auto& c : cases) {
    kr::test::TestMachine machine;
    addService("Svc", c.behaviour, c.running, SERVICE_AUTO_START);
    // With the configuration change refused, the stop has already happened and is not undone: the
    // service ends up stopped but still set to start automatically.
    if (c.fault) kr::machine::armFault(c.fault, ERROR_ACCESS_DENIED);
    machine.machine().overrideFact("process.elevated", c.elevated ? "1" : "0");
    EXPECT_EQ(DisableService(u".", u"Svc"), c.result) << c.label;
    EXPECT_EQ(startTypeOf("Svc"), c.startType) << c.label;
    EXPECT_EQ(stateOf("Svc"), c.state) << c.label;
  }
  // This machine has no such service, so the open fails and the result is 1.
  kr::test::TestMachine machine;
  EXPECT_EQ(DisableService(u".", u"Nope"), 1);
}

// The start type is changed first, because a disabled service cannot be started. If that change is
// refused, no start is tried and no time passes.
TEST_F(ServiceControlTest, EnablingSetsAutomaticStartAndThenStarts) {
  struct Case {
    const char* label;
    Behaviour behaviour;
    bool running;
    const char* fault;
    int result;
    DWORD startType;
    DWORD state;
    std::int64_t elapsedMs;
  };
  const Case cases[] = {
      {"disabled and stopped", {1000, 0, false, true}, false, nullptr, 0, SERVICE_AUTO_START, SERVICE_RUNNING, 1000},
      {"running already", {}, true, nullptr, 1, SERVICE_AUTO_START, SERVICE_RUNNING, 0},
      {"change refused: not started", {}, false, "ChangeServiceConfigW", 1, SERVICE_DISABLED, SERVICE_STOPPED, 0},
      {"fails to start", {500, 0, true, true}, false, nullptr, 1, SERVICE_AUTO_START, SERVICE_STOPPED, 60000},
  };
  // A result of 1 does not mean that nothing changed: a service already running, or one that fails
  // to start, is left with automatic start all the same.
  for (const auto& c : cases) {
    kr::test::TestMachine machine;
    addService("Svc", c.behaviour, c.running, SERVICE_DISABLED);
    if (c.fault) kr::machine::armFault(c.fault, ERROR_ACCESS_DENIED);
    int result = -1;
    // The failing start takes 60000 ms, which is 120 polls, so EnableService waits a full minute
    // before giving up.
    EXPECT_EQ(elapsedDuring([&] { result = EnableService(u".", u"Svc"); }), c.elapsedMs) << c.label;
    EXPECT_EQ(result, c.result) << c.label;
    EXPECT_EQ(startTypeOf("Svc"), c.startType) << c.label;
    EXPECT_EQ(stateOf("Svc"), c.state) << c.label;
  }
  kr::test::TestMachine machine;
  EXPECT_EQ(EnableService(u".", u"Nope"), 1);
}

}  // namespace
