// The service actions through a session, as the installer calls them: what they leave the
// services in, how long they wait, and that they never fail the installation.
#include <gtest/gtest.h>

#include "CustomAction.h"
#include "machine/Faults.h"
#include "support/TestMachine.h"
#include "support/TestServices.h"

KR_CUSTOM_ACTION DisableZORuruzur(MSIHANDLE install);
KR_CUSTOM_ACTION EnableZORuruzur(MSIHANDLE install);
KR_CUSTOM_ACTION EnableASPNET_State_Service(MSIHANDLE install);

namespace {

using kr::machine::services::Behaviour;
using kr::test::addService;
using kr::test::elapsedDuring;
using kr::test::startTypeOf;
using kr::test::stateOf;
using kr::test::TestSession;

using Action = UINT (*)(MSIHANDLE);

// The members down to elevated describe the machine before the action runs, the last three what is
// expected afterwards. The behaviour, running and startType members are used only when a service
// is named.
struct Case {
  const char* label;
  Action action;
  const char* service;  // set up beforehand unless null
  Behaviour behaviour;
  bool running;
  DWORD startType;
  // The system call that is made to fail with ERROR_ACCESS_DENIED, or null for none.
  const char* fault;
  bool elevated;
  DWORD startTypeAfter;
  DWORD stateAfter;
  std::int64_t elapsedMs;
};

// Starting takes 1000 ms and stopping 1500 ms. The two differ so that the elapsed time also tells
// which of them the action waited for.
constexpr Behaviour kQuick{1000, 1500, false, true};

TEST(ServiceActionsTest, EachActionLeavesTheServiceAsExpectedAndSucceeds) {
  const Case cases[] = {
      {"disable a running service", DisableZORuruzur, "ZORuruzur", kQuick, true, SERVICE_AUTO_START, nullptr, true,
       SERVICE_DISABLED, SERVICE_STOPPED, 1500},
      {"disable a stopped service", DisableZORuruzur, "ZORuruzur", kQuick, false, SERVICE_AUTO_START, nullptr, true,
       SERVICE_DISABLED, SERVICE_STOPPED, 0},
      {"disable without rights", DisableZORuruzur, "ZORuruzur", kQuick, true, SERVICE_AUTO_START, nullptr, false,
       SERVICE_AUTO_START, SERVICE_RUNNING, 0},
      {"enable a disabled service", EnableZORuruzur, "ZORuruzur", kQuick, false, SERVICE_DISABLED, nullptr, true,
       SERVICE_AUTO_START, SERVICE_RUNNING, 1000},
      {"enable without rights", EnableZORuruzur, "ZORuruzur", kQuick, false, SERVICE_DISABLED, nullptr, false,
       SERVICE_DISABLED, SERVICE_STOPPED, 0},
      {"state service: enabled and started once",
       EnableASPNET_State_Service,
       nullptr,
       {},
       false,
       0,
       nullptr,
       true,
       SERVICE_AUTO_START,
       SERVICE_RUNNING,
       1000},
      {"state service running: no wait", EnableASPNET_State_Service, "aspnet_state", kQuick, true, SERVICE_DEMAND_START,
       nullptr, true, SERVICE_AUTO_START, SERVICE_RUNNING, 0},
      {"state service: started though the change failed",
       EnableASPNET_State_Service,
       nullptr,
       {},
       false,
       0,
       "ChangeServiceConfigW",
       true,
       SERVICE_DEMAND_START,
       SERVICE_RUNNING,
       1000},
  };
  for (const auto& c : cases) {
    // A machine for each case, so that services and overridden facts do not reach the next one.
    kr::test::TestMachine machine;
    // Without a named service the action meets the aspnet_state that a new machine already has. It
    // is stopped and set to start on demand, which is why the case with the failing configuration
    // change expects SERVICE_DEMAND_START afterwards.
    if (c.service) {
      // The existing service must go before one with the same name and a chosen state is added. A
      // new machine has an aspnet_state but no ZORuruzur, so this removal may also find nothing.
      kr::machine::services::remove(machine.machine().db(), c.service);
      addService(c.service, c.behaviour, c.running, c.startType);
    }
    // Fault and elevation are set once the service is in place, so that they bear on the action
    // and not on the preparation.
    if (c.fault) kr::machine::armFault(c.fault, ERROR_ACCESS_DENIED);
    machine.machine().overrideFact("process.elevated", c.elevated ? "1" : "0");
    const std::string name = c.service ? c.service : "aspnet_state";
    // Starts as a value other than success, so that only the action's own return can satisfy the
    // check.
    UINT result = 1;
    const auto elapsed = elapsedDuring([&] {
      const TestSession session;
      result = c.action(session);
    });
    // Missing rights and a failed configuration change are successes too, since an error code from
    // here would stop the installation.
    EXPECT_EQ(result, kActionSuccess) << c.label;
    EXPECT_EQ(elapsed, c.elapsedMs) << c.label;
    EXPECT_EQ(startTypeOf(name), c.startTypeAfter) << c.label;
    EXPECT_EQ(stateOf(name), c.stateAfter) << c.label;
  }
}

TEST(ServiceActionsTest, AnAbsentServiceEndsTheActionAtOnce) {
  for (const Action action : {DisableZORuruzur, EnableZORuruzur}) {
    // A new machine has no ZORuruzur, so nothing needs to be removed.
    const kr::test::TestMachine machine;
    const TestSession session;
    UINT result = 1;
    EXPECT_EQ(elapsedDuring([&] { result = action(session); }), 0);
    EXPECT_EQ(result, kActionSuccess);
  }
}

TEST(ServiceActionsTest, AStateServiceThatNeverStartsIsWaitedForTwice) {
  kr::test::TestMachine machine;
  kr::machine::services::remove(machine.machine().db(), "aspnet_state");
  // This service accepts the start but never gets to running, so the action waits until its limit
  // is reached.
  addService("aspnet_state", {500, 0, true, true});
  const TestSession session;
  UINT result = 1;
  // 120,000 ms are two full waits of a minute each. A service that does start ends the first wait
  // early, as the 1000 ms in the cases above show.
  EXPECT_EQ(elapsedDuring([&] { result = EnableASPNET_State_Service(session); }), 120000);
  EXPECT_EQ(result, kActionSuccess);
}

}  // namespace
