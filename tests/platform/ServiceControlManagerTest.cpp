// The Service Control Manager's calls: opening with Windows' access rules, the states a
// service passes through on the machine's clock, the error codes of each call, and the
// manager of another machine of the network.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "crt/Utf.h"
#include "machine/Clock.h"
#include "machine/Faults.h"
#include "machine/ServiceStore.h"
#include "support/NetworkMachine.h"
#include "support/TestMachine.h"
#include "support/TestServices.h"
#include "win32/Services.h"

namespace {

namespace services = kr::machine::services;
using kr::test::addService;
using kr::test::MachineTest;
using kr::test::NetworkMachine;

// Planted as the last error before a call, so a call that fails without setting a code shows this
// value instead of a stale code that might happen to match.
constexpr DWORD kUnset = 0xDEADBEEF;

// The error of a failed call, or ERROR_SUCCESS when it succeeded.
template <class Call>
DWORD errorOf(Call&& call) {
  SetLastError(kUnset);
  // The result is tested as a boolean: BOOL calls can be passed as they stand, while calls that
  // return a handle compare it with nullptr inside their lambda. The last error is read only after
  // a failure, so whatever a successful call leaves there is ignored.
  return call() ? ERROR_SUCCESS : GetLastError();
}

// Closes a manager or service handle at the end of its scope.
class ScopedHandle {
 public:
  // Accepts null, so the result of an open can be wrapped before anyone knows whether it
  // succeeded, and then tested as a bool.
  explicit ScopedHandle(SC_HANDLE handle = nullptr) : handle_(handle) {}
  ~ScopedHandle() {
    if (handle_) CloseServiceHandle(handle_);
  }
  // The handle has one owner. A copy would close it a second time, and a second close fails with
  // ERROR_INVALID_HANDLE. Deleting the copy also leaves the class without a move, so a handle
  // cannot be passed on.
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  SC_HANDLE get() const { return handle_; }
  // Explicit, so the object works in conditions and in ASSERT_TRUE but does not turn into a number
  // by accident.
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  SC_HANDLE handle_;
};

// The tests reach services through the Windows calls and use testMachine_ from MachineTest to
// change facts or look into the database behind those calls.
class ServiceControlManagerTest : public MachineTest {
 protected:
  // Has to run before the opens it is meant to affect, since the rights are decided when a handle
  // is opened.
  void notElevated() { testMachine_.machine().overrideFact("process.elevated", "0"); }

  // Asks the manager for SC_MANAGER_CONNECT alone, which a process that is not elevated also gets,
  // so a refusal comes from the service open. The default access needs an elevated process. The
  // service handle outlives the manager handle, which closes on return. That close happens before
  // the caller reads GetLastError, so callers rely on a successful close leaving the code of
  // OpenServiceW in place.
  static SC_HANDLE openService(const char16_t* name, DWORD access = SERVICE_ALL_ACCESS) {
    const ScopedHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    return OpenServiceW(manager.get(), name, access);
  }

  static DWORD stateOf(SC_HANDLE service) {
    // Zeroed, so a failed query returns 0, which is none of the service states, and the caller's
    // comparison fails as well as this expectation.
    SERVICE_STATUS status{};
    EXPECT_TRUE(QueryServiceStatus(service, &status)) << GetLastError();
    return status.dwCurrentState;
  }
};

// A machine is accepted as null, a dot, an empty string or its own name, in either case and with
// or without the leading backslashes. The row with \\NOWHERE, no rights and no elevation still
// expects RPC_S_SERVER_UNAVAILABLE.
TEST_F(ServiceControlManagerTest, ManagerOpensFollowTheMachineNameTheDatabaseAndTheRights) {
  struct Case {
    const char16_t* machine;
    const char16_t* database;
    DWORD access;
    bool elevated;
    DWORD error;
  };
  // The two database errors differ: SERVICES_FAILED_DATABASEW is a known name without a database
  // behind it, while an unknown name is invalid as a name. Without elevation, connecting and
  // GENERIC_READ pass, but creating a service, GENERIC_WRITE and full access are denied.
  const Case cases[] = {
      {nullptr, nullptr, SC_MANAGER_ALL_ACCESS, true, ERROR_SUCCESS},
      {u".", nullptr, SC_MANAGER_ALL_ACCESS, true, ERROR_SUCCESS},
      {u"", SERVICES_ACTIVE_DATABASEW, SC_MANAGER_CONNECT, true, ERROR_SUCCESS},
      {u"pc01", u"servicesactive", SC_MANAGER_CONNECT, true, ERROR_SUCCESS},
      {u"\\\\PC01", nullptr, SC_MANAGER_CONNECT, true, ERROR_SUCCESS},
      {u"NOWHERE", nullptr, SC_MANAGER_CONNECT, true, RPC_S_SERVER_UNAVAILABLE},
      {u"\\\\NOWHERE", nullptr, 0, false, RPC_S_SERVER_UNAVAILABLE},
      {nullptr, SERVICES_FAILED_DATABASEW, SC_MANAGER_CONNECT, true, ERROR_DATABASE_DOES_NOT_EXIST},
      {nullptr, u"DoesNotExist", SC_MANAGER_CONNECT, true, ERROR_INVALID_NAME},
      {nullptr, nullptr, 0, false, ERROR_SUCCESS},
      {nullptr, nullptr, SC_MANAGER_CONNECT, false, ERROR_SUCCESS},
      {nullptr, nullptr, GENERIC_READ, false, ERROR_SUCCESS},
      {nullptr, nullptr, SC_MANAGER_ALL_ACCESS, false, ERROR_ACCESS_DENIED},
      {nullptr, nullptr, SC_MANAGER_CREATE_SERVICE, false, ERROR_ACCESS_DENIED},
      {nullptr, nullptr, GENERIC_WRITE, false, ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    // Set for each row, because the override stays in force and would otherwise carry over from
    // the row before.
    testMachine_.machine().overrideFact("process.elevated", c.elevated ? "1" : "0");
    // errorOf is not used here since the handle must be kept and closed, so the marker is planted
    // by hand.
    SetLastError(kUnset);
    const ScopedHandle manager(OpenSCManagerW(c.machine, c.database, c.access));
    const DWORD error = manager ? ERROR_SUCCESS : GetLastError();
    EXPECT_EQ(error, c.error) << kr::toUtf8(c.machine ? c.machine : u"(null)") << " access " << c.access;
  }
}

// Names match the service's key name without regard to case; the display name "Print Spooler" does
// not open Spooler. Existence is decided before rights: a process that is not elevated and asks
// for full access to an unknown service gets ERROR_SERVICE_DOES_NOT_EXIST, not
// ERROR_ACCESS_DENIED.
TEST_F(ServiceControlManagerTest, ServiceOpensFollowTheNameAndTheRights) {
  struct Case {
    const char16_t* name;
    DWORD access;
    bool elevated;
    DWORD error;
  };
  // Without elevation the reading rights and SERVICE_INTERROGATE are granted. GENERIC_EXECUTE is
  // denied because it includes the rights to start and stop.
  const Case cases[] = {
      {u"Spooler", SERVICE_ALL_ACCESS, true, ERROR_SUCCESS},
      {u"SPOOLER", SERVICE_STOP, true, ERROR_SUCCESS},
      {u"Print Spooler", SERVICE_QUERY_STATUS, true, ERROR_SERVICE_DOES_NOT_EXIST},
      {u"ZORuruzur", SERVICE_QUERY_STATUS, true, ERROR_SERVICE_DOES_NOT_EXIST},
      {nullptr, SERVICE_QUERY_STATUS, true, ERROR_INVALID_ADDRESS},
      {u"Spooler", SERVICE_QUERY_STATUS, false, ERROR_SUCCESS},
      {u"Spooler", GENERIC_READ, false, ERROR_SUCCESS},
      {u"Spooler", SERVICE_QUERY_CONFIG | SERVICE_INTERROGATE, false, ERROR_SUCCESS},
      {u"Spooler", SERVICE_ALL_ACCESS, false, ERROR_ACCESS_DENIED},
      {u"Spooler", SERVICE_STOP, false, ERROR_ACCESS_DENIED},
      {u"Spooler", GENERIC_EXECUTE, false, ERROR_ACCESS_DENIED},
      {u"ZORuruzur", SERVICE_ALL_ACCESS, false, ERROR_SERVICE_DOES_NOT_EXIST},
  };
  for (const auto& c : cases) {
    testMachine_.machine().overrideFact("process.elevated", c.elevated ? "1" : "0");
    SetLastError(kUnset);
    const ScopedHandle service(openService(c.name, c.access));
    const DWORD error = service ? ERROR_SUCCESS : GetLastError();
    EXPECT_EQ(error, c.error) << kr::toUtf8(c.name ? c.name : u"(null)") << " access " << c.access;
  }
}

TEST_F(ServiceControlManagerTest, HandlesOfTheWrongKindOrClosedAreInvalid) {
  // Plain handles instead of ScopedHandle, because the test closes them itself and goes on using
  // the closed values.
  const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  const SC_HANDLE service = OpenServiceW(manager, u"Spooler", SERVICE_ALL_ACCESS);
  SERVICE_STATUS status{};
  DWORD needed = 0;
  // Both handles are open and valid here, so the error can come only from their kind: a service
  // where a manager is wanted, then a manager where a service is wanted.
  EXPECT_EQ(errorOf([&] { return OpenServiceW(service, u"Spooler", SERVICE_QUERY_STATUS) != nullptr; }),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(errorOf([&] { return QueryServiceStatus(manager, &status); }), ERROR_INVALID_HANDLE);
  EXPECT_EQ(errorOf([&] { return StartServiceW(manager, 0, nullptr); }), ERROR_INVALID_HANDLE);
  // With a good handle, a missing output pointer is reported as an address error. In the
  // configuration query it is the size pointer that is missing; a null buffer of size 0 is
  // allowed, as the size queries in later tests show.
  EXPECT_EQ(errorOf([&] { return QueryServiceStatus(service, nullptr); }), ERROR_INVALID_ADDRESS);
  EXPECT_EQ(errorOf([&] { return QueryServiceConfigW(service, nullptr, 0, nullptr); }), ERROR_INVALID_ADDRESS);
  // Control code 0 is no control at all and gives ERROR_INVALID_PARAMETER, unlike a real control
  // that the service does not take, which gives ERROR_INVALID_SERVICE_CONTROL.
  EXPECT_EQ(errorOf([&] { return ControlService(service, 0, &status); }), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(CloseServiceHandle(service));
  EXPECT_TRUE(CloseServiceHandle(manager));
  EXPECT_EQ(errorOf([&] { return CloseServiceHandle(service); }), ERROR_INVALID_HANDLE);
  // Passes a real size pointer, so the closed handle is the one thing wrong with the call.
  EXPECT_EQ(errorOf([&] { return QueryServiceConfigW(service, nullptr, 0, &needed); }), ERROR_INVALID_HANDLE);
  EXPECT_EQ(errorOf([&] { return ControlService(service, SERVICE_CONTROL_STOP, &status); }), ERROR_INVALID_HANDLE);
}

TEST_F(ServiceControlManagerTest, AStartAndAStopPassThroughTheirPendingStatesOnTheClock) {
  // The values are the milliseconds a start takes, the milliseconds a stop takes, whether the
  // start fails, and whether the service accepts a stop.
  addService("Slow", {2000, 1500, false, true});
  const ScopedHandle service(openService(u"Slow"));
  SERVICE_STATUS status{};
  EXPECT_EQ(stateOf(service.get()), SERVICE_STOPPED);
  EXPECT_EQ(errorOf([&] { return ControlService(service.get(), SERVICE_CONTROL_STOP, &status); }),
            ERROR_SERVICE_NOT_ACTIVE);
  // The refused stop still fills in the status, so a caller can read the current state from a
  // failed ControlService. The exit code tells a service that has never run from one that was
  // stopped.
  EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
  EXPECT_EQ(status.dwWin32ExitCode, ERROR_SERVICE_NEVER_STARTED);

  ASSERT_TRUE(StartServiceW(service.get(), 0, nullptr));
  EXPECT_EQ(stateOf(service.get()), SERVICE_START_PENDING);
  // A pending start already counts as running for a second start, yet the service cannot take
  // controls until it has finished.
  EXPECT_EQ(errorOf([&] { return StartServiceW(service.get(), 0, nullptr); }), ERROR_SERVICE_ALREADY_RUNNING);
  EXPECT_EQ(errorOf([&] { return ControlService(service.get(), SERVICE_CONTROL_STOP, &status); }),
            ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
  // Checks both sides of the limit: at 1999 ms the start is still pending, and one more
  // millisecond reaches the 2000 ms given above.
  kr::machine::sleepMilliseconds(1999);
  EXPECT_EQ(stateOf(service.get()), SERVICE_START_PENDING);
  kr::machine::sleepMilliseconds(1);
  ASSERT_TRUE(QueryServiceStatus(service.get(), &status));
  EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
  EXPECT_EQ(status.dwControlsAccepted, SERVICE_ACCEPT_STOP);
  EXPECT_EQ(status.dwServiceType, SERVICE_WIN32_OWN_PROCESS);
  EXPECT_EQ(errorOf([&] { return StartServiceW(service.get(), 0, nullptr); }), ERROR_SERVICE_ALREADY_RUNNING);
  EXPECT_TRUE(ControlService(service.get(), SERVICE_CONTROL_INTERROGATE, &status));
  // Pause is refused although the service is running, because dwControlsAccepted holds
  // SERVICE_ACCEPT_STOP and nothing else.
  EXPECT_EQ(errorOf([&] { return ControlService(service.get(), SERVICE_CONTROL_PAUSE, &status); }),
            ERROR_INVALID_SERVICE_CONTROL);

  ASSERT_TRUE(ControlService(service.get(), SERVICE_CONTROL_STOP, &status));
  // The status returned by the accepted stop already shows the new state, so no further query is
  // needed to see it pending.
  EXPECT_EQ(status.dwCurrentState, SERVICE_STOP_PENDING);
  EXPECT_EQ(errorOf([&] { return ControlService(service.get(), SERVICE_CONTROL_STOP, &status); }),
            ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
  // The stop time counts from the stop request: 1499 ms leaves it pending and 1500 ms completes
  // it.
  kr::machine::sleepMilliseconds(1499);
  EXPECT_EQ(stateOf(service.get()), SERVICE_STOP_PENDING);
  kr::machine::sleepMilliseconds(1);
  ASSERT_TRUE(QueryServiceStatus(service.get(), &status));
  EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
  // A normal stop replaces ERROR_SERVICE_NEVER_STARTED from the beginning of the test with
  // success.
  EXPECT_EQ(status.dwWin32ExitCode, ERROR_SUCCESS);
}

TEST_F(ServiceControlManagerTest, ServicesThatFailRefuseOrHangStayWhereTheyAre) {
  // Failing gives up after 500 ms, Stubborn takes no stop, Hanging never finishes its stop, and
  // Off is disabled. The true after the braces makes Stubborn and Hanging run from the outset.
  addService("Failing", {500, 0, true, true});
  addService("Stubborn", {0, 0, false, false}, true);
  addService("Hanging", {0, services::kNever, false, true}, true);
  addService("Off", {0, 0, false, true}, false, SERVICE_DISABLED);
  SERVICE_STATUS status{};

  const ScopedHandle failing(openService(u"Failing"));
  // The start call itself succeeds. The failure appears only once the 500 ms have passed, as a
  // stopped service with an exit code, so checking the result of StartServiceW is not enough.
  ASSERT_TRUE(StartServiceW(failing.get(), 0, nullptr));
  kr::machine::sleepMilliseconds(500);
  ASSERT_TRUE(QueryServiceStatus(failing.get(), &status));
  EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
  EXPECT_EQ(status.dwWin32ExitCode, ERROR_PROCESS_ABORTED);

  const ScopedHandle stubborn(openService(u"Stubborn"));
  EXPECT_EQ(errorOf([&] { return ControlService(stubborn.get(), SERVICE_CONTROL_STOP, &status); }),
            ERROR_INVALID_SERVICE_CONTROL);
  // As with a stopped service, the refused control reports the current state, here still running.
  EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);

  const ScopedHandle hanging(openService(u"Hanging"));
  ASSERT_TRUE(ControlService(hanging.get(), SERVICE_CONTROL_STOP, &status));
  // A whole hour passes on the clock and the stop is still pending, so code that waits for such a
  // service needs a time limit of its own.
  kr::machine::sleepMilliseconds(3'600'000);
  EXPECT_EQ(stateOf(hanging.get()), SERVICE_STOP_PENDING);

  const ScopedHandle off(openService(u"Off"));
  // The disabled start type blocks the start, not the open: the handle was granted full access.
  EXPECT_EQ(errorOf([&] { return StartServiceW(off.get(), 0, nullptr); }), ERROR_SERVICE_DISABLED);
}

TEST_F(ServiceControlManagerTest, EachCallNeedsItsRight) {
  notElevated();
  // The handle carries just this one right, and the calls below are checked against it, not
  // against what the process could have asked for.
  const ScopedHandle service(openService(u"Spooler", SERVICE_QUERY_STATUS));
  ASSERT_TRUE(service);
  SERVICE_STATUS status{};
  DWORD needed = 0;
  EXPECT_TRUE(QueryServiceStatus(service.get(), &status));
  EXPECT_EQ(errorOf([&] { return ControlService(service.get(), SERVICE_CONTROL_STOP, &status); }), ERROR_ACCESS_DENIED);
  // Interrogating has a right of its own, SERVICE_INTERROGATE; being allowed to query the status
  // does not cover it.
  EXPECT_EQ(errorOf([&] { return ControlService(service.get(), SERVICE_CONTROL_INTERROGATE, &status); }),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(errorOf([&] { return StartServiceW(service.get(), 0, nullptr); }), ERROR_ACCESS_DENIED);
  // The null buffer would give ERROR_INSUFFICIENT_BUFFER on a handle with the right, so this shows
  // that access is checked before the size.
  EXPECT_EQ(errorOf([&] { return QueryServiceConfigW(service.get(), nullptr, 0, &needed); }), ERROR_ACCESS_DENIED);
  EXPECT_EQ(errorOf([&] {
              return ChangeServiceConfigW(service.get(), SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            }),
            ERROR_ACCESS_DENIED);
  // The other way round: the right to read the configuration does not include the status.
  const ScopedHandle config(openService(u"Spooler", SERVICE_QUERY_CONFIG));
  EXPECT_EQ(errorOf([&] { return QueryServiceStatus(config.get(), &status); }), ERROR_ACCESS_DENIED);
}

TEST_F(ServiceControlManagerTest, TheConfigurationComesBackInOneBlockOfTheSizeAskedFor) {
  const ScopedHandle service(openService(u"aspnet_state", SERVICE_QUERY_CONFIG));
  DWORD needed = 0;
  // The usual first call of two: no buffer, expected to fail, and needed receives the size in
  // bytes.
  EXPECT_EQ(errorOf([&] { return QueryServiceConfigW(service.get(), nullptr, 0, &needed); }),
            ERROR_INSUFFICIENT_BUFFER);
  // The block holds the structure followed by the strings it points to, so it must be larger than
  // the structure alone.
  ASSERT_GT(needed, sizeof(QUERY_SERVICE_CONFIGW));
  // Elements of 64 bits give the structure the alignment its pointers need. The division rounds
  // down and the extra element makes up for it: 250 bytes give 31 + 1 elements, or 256 bytes.
  std::vector<std::uint64_t> buffer(needed / 8 + 1);
  auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIGW>(buffer.data());
  DWORD again = 0;
  // One byte too few must fail and report the full size again, while exactly that size succeeds in
  // the next call.
  EXPECT_EQ(errorOf([&] { return QueryServiceConfigW(service.get(), config, needed - 1, &again); }),
            ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(again, needed);
  ASSERT_TRUE(QueryServiceConfigW(service.get(), config, needed, &again));
  EXPECT_EQ(config->dwServiceType, SERVICE_WIN32_OWN_PROCESS);
  EXPECT_EQ(config->dwStartType, SERVICE_DEMAND_START);
  EXPECT_EQ(std::u16string(config->lpServiceStartName), u"NT AUTHORITY\\NetworkService");
  EXPECT_EQ(std::u16string(config->lpDisplayName), u"ASP.NET State Service");
  EXPECT_EQ(std::u16string(config->lpLoadOrderGroup), u"");
  // The dependencies are a list of strings ended by an empty one, so a null first character means
  // there are none.
  EXPECT_EQ(config->lpDependencies[0], u'\0');
  const auto* end = reinterpret_cast<const char*>(config) + needed;
  // The name has 21 characters, 22 with its terminator, and must end inside the block. A pointer
  // to storage elsewhere could dangle once the call is over.
  EXPECT_LE(reinterpret_cast<const char*>(config->lpDisplayName + 22), end);
}

TEST_F(ServiceControlManagerTest, ConfigurationChangesAreCheckedAndKeepWhatIsNotChanged) {
  addService("Other", {});
  const ScopedHandle service(openService(u"aspnet_state"));
  // The five nulls stand for the path, load order group, tag, dependencies and account, and mean
  // that these stay as they are. The text before the display name is in the place of the password.
  const auto change = [&](DWORD type, DWORD start, DWORD error, LPCWSTR display) {
    return errorOf([&] {
      return ChangeServiceConfigW(service.get(), type, start, error, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  u"not kept", display);
    });
  };
  constexpr DWORD same = SERVICE_NO_CHANGE;
  // The one change here that succeeds; the checks of the stored configuration at the end look for
  // its effect alone.
  EXPECT_EQ(change(same, SERVICE_DISABLED, same, nullptr), ERROR_SUCCESS);
  // 5 lies just past SERVICE_DISABLED, the highest start type, and a boot start is meant for
  // drivers, not for a service with its own process.
  EXPECT_EQ(change(same, 5, same, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(change(same, SERVICE_BOOT_START, same, nullptr), ERROR_INVALID_PARAMETER);
  // 0x30 combines the own-process type 0x10 with the shared-process type 0x20, which exclude each
  // other. The 4 in the next call lies just past the highest error control, 3.
  EXPECT_EQ(change(0x30, same, same, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(change(same, same, 4, nullptr), ERROR_INVALID_PARAMETER);
  // A display name may equal neither the display name nor the key name of another service, and the
  // key name is compared without regard to case.
  EXPECT_EQ(change(same, same, same, u"Other Service"), ERROR_DUPLICATE_SERVICE_NAME);
  EXPECT_EQ(change(same, same, same, u"other"), ERROR_DUPLICATE_SERVICE_NAME);
  // The change to an automatic start would be valid, so the armed fault alone makes it fail, and
  // it must leave nothing behind.
  kr::machine::armFault("ChangeServiceConfigW", ERROR_ACCESS_DENIED, 1);
  EXPECT_EQ(change(same, SERVICE_AUTO_START, same, nullptr), ERROR_ACCESS_DENIED);

  // Reads the database directly instead of asking through the service calls, so it shows what was
  // really stored: disabled from the first change, not automatic from the failed one.
  const auto stored = services::find(testMachine_.machine().db(), "aspnet_state");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->config.startType, SERVICE_DISABLED);
  EXPECT_EQ(stored->config.type, SERVICE_WIN32_OWN_PROCESS);
  EXPECT_EQ(stored->config.errorControl, SERVICE_ERROR_NORMAL);
  EXPECT_EQ(stored->config.displayName, "ASP.NET State Service");
  EXPECT_EQ(stored->config.account, "NT AUTHORITY\\NetworkService");
}

TEST_F(ServiceControlManagerTest, ArmedFaultsFailTheirCall) {
  struct Case {
    const char* point;
    DWORD code;
  };
  // The StartServiceW row must fail before the ControlService row, which needs the service still
  // stopped. That row alone gets past the start, so the service is started once in the whole loop.
  const Case cases[] = {{"OpenSCManagerW", RPC_S_SERVER_UNAVAILABLE},
                        {"OpenServiceW", ERROR_ACCESS_DENIED},
                        {"QueryServiceStatus", ERROR_INVALID_HANDLE},
                        {"StartServiceW", 1053},
                        {"ControlService", 1053},
                        {"QueryServiceConfigW", ERROR_ACCESS_DENIED}};
  for (const auto& c : cases) {
    kr::machine::armFault(c.point, c.code, 1);
    const ScopedHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    // Without a manager no second call is made, so the last error of OpenSCManagerW is still there
    // to be read below.
    const ScopedHandle service(manager ? OpenServiceW(manager.get(), u"aspnet_state", SERVICE_ALL_ACCESS) : nullptr);
    SERVICE_STATUS status{};
    DWORD needed = 0;
    DWORD error = manager ? ERROR_SUCCESS : GetLastError();
    // Each step runs only while no error has occurred, so the first failing call decides the
    // result and later calls cannot replace its code.
    if (!error) error = service ? ERROR_SUCCESS : GetLastError();
    if (!error) error = errorOf([&] { return QueryServiceStatus(service.get(), &status); });
    if (!error) error = errorOf([&] { return QueryServiceConfigW(service.get(), nullptr, 0, &needed); });
    // The size query is expected to fail with ERROR_INSUFFICIENT_BUFFER, and here that means
    // carrying on. Another code, such as the armed ERROR_ACCESS_DENIED, skips the start and is
    // kept as the result.
    if (error == ERROR_INSUFFICIENT_BUFFER) error = errorOf([&] { return StartServiceW(service.get(), 0, nullptr); });
    if (!error) error = errorOf([&] { return ControlService(service.get(), SERVICE_CONTROL_STOP, &status); });
    EXPECT_EQ(error, c.code) << c.point;
    // Removes a fault that was not reached, so it cannot fire in the next row.
    kr::machine::clearAllFaults();
  }
}

TEST_F(ServiceControlManagerTest, AnotherMachineOfTheNetworkAnswersForItsOwnServices) {
  const NetworkMachine srv2("SRV2");
  {
    const auto peer = srv2.open();
    // The tracker exists in SRV2's database only, is created running, and takes 1000 ms to stop.
    services::Config tracker{"ZERedeviva",       "Tracking Service",    SERVICE_WIN32_OWN_PROCESS,
                             SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,  "C:\\Tracker\\tracker.exe",
                             "CORP\\tracker",    {0, 1000, false, true}};
    ASSERT_TRUE(services::create(peer->db(), tracker, true));
  }
  const ScopedHandle local(OpenSCManagerW(u".", nullptr, SC_MANAGER_CONNECT));
  // The local manager does not look on other machines, although SRV2 is on the network at this
  // point.
  EXPECT_EQ(errorOf([&] { return OpenServiceW(local.get(), u"ZERedeviva", SERVICE_QUERY_STATUS) != nullptr; }),
            ERROR_SERVICE_DOES_NOT_EXIST);

  const ScopedHandle remote(OpenSCManagerW(u"\\\\srv2", nullptr, SC_MANAGER_ALL_ACCESS));
  ASSERT_TRUE(remote) << GetLastError();
  const ScopedHandle service(OpenServiceW(remote.get(), u"ZERedeviva", SERVICE_ALL_ACCESS));
  ASSERT_TRUE(service) << GetLastError();
  EXPECT_EQ(stateOf(service.get()), SERVICE_RUNNING);
  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(service.get(), SERVICE_CONTROL_STOP, &status));
  // The stop goes on by the other machine's clock, not by this one's.
  kr::machine::sleepMilliseconds(5000);
  EXPECT_EQ(stateOf(service.get()), SERVICE_STOP_PENDING);
  // Moves SRV2's own clock to 1000 ms after the test epoch, exactly when the stop requested at the
  // epoch ends. The 5000 ms slept on the local clock did not count.
  srv2.open()->setFact("clock.virtual_now_ms", std::to_string(kr::test::kTestEpochMs + 1000));
  EXPECT_EQ(stateOf(service.get()), SERVICE_STOPPED);

  DWORD needed = 0;
  // The result is ignored because this call is meant to fail; it serves to fetch the size.
  QueryServiceConfigW(service.get(), nullptr, 0, &needed);
  std::vector<std::uint64_t> buffer(needed / 8 + 1);
  auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIGW>(buffer.data());
  // needed is passed both as the size and as the output. The size is copied before the call
  // starts, so writing the output cannot disturb it.
  ASSERT_TRUE(QueryServiceConfigW(service.get(), config, needed, &needed));
  EXPECT_EQ(std::u16string(config->lpServiceStartName), u"CORP\\tracker");

  // Elevation is a fact of the local machine, but it also decides the rights on a remote one.
  notElevated();
  EXPECT_EQ(errorOf([] { return OpenSCManagerW(u"SRV2", nullptr, SC_MANAGER_ALL_ACCESS) != nullptr; }),
            ERROR_ACCESS_DENIED);
}

TEST_F(ServiceControlManagerTest, AMachineWhoseFolderIsGoneIsOffTheNetwork) {
  std::filesystem::path gone;
  {
    const NetworkMachine srv2("SRV2");
    gone = srv2.root();
  }
  // SRV2 left the network at the end of the block above, so its name now gives the same error as a
  // name that was never known.
  EXPECT_EQ(errorOf([] { return OpenSCManagerW(u"SRV2", nullptr, SC_MANAGER_CONNECT) != nullptr; }),
            RPC_S_SERVER_UNAVAILABLE);
}

}  // namespace
