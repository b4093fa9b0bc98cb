/*
 * Implements the service control calls over the service store of an emulated machine, either the
 * current one or a peer reached by name. OpenSCManagerW settles the machine and the rights and
 * puts an object into a shared handle table; OpenServiceW derives a service object from it. Later
 * calls go through openedService, which checks the handle and its rights and reads the service
 * record afresh, then work out the state for the machine's present time. Faults set up for a call
 * by name can replace its normal result. Failures and exceptions end up as error codes in the last
 * error.
 */
#include "win32/Services.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "crt/Utf.h"
#include "machine/Clock.h"
#include "machine/Faults.h"
#include "machine/Machine.h"
#include "machine/Network.h"
#include "machine/ServiceStore.h"
#include "machine/ThreadIdentity.h"
#include "win32/HandleTable.h"

namespace {

using kr::machine::Machine;
namespace services = kr::machine::services;

// What one service handle or manager handle stands for.
struct ScObject {
  // The machine of a peer; null for this machine, which is looked up at each call.
  std::shared_ptr<Machine> peer;
  // Managers and services share one handle table, so this flag is what keeps a handle of one kind
  // from being accepted as the other.
  bool isService = false;
  // Only the name is held, not the record, so each use finds the configuration and state as they
  // are then. Empty for a manager.
  std::string serviceName;
  // Settled once when the handle is opened. Later calls on a service handle test these bits and do
  // not look at the caller's groups again.
  DWORD granted = 0;

  Machine& machine() const { return peer ? *peer : Machine::current(); }
};

using ScHandleTable = kr::win32::HandleTable<SC_HANDLE, ScObject>;

// Built on first use and shared by the whole process.
ScHandleTable& handleTable() {
  static ScHandleTable table(0xC0DE00);
  return table;
}

SC_HANDLE insert(std::shared_ptr<ScObject> object) { return handleTable().insert(std::move(object)); }

// The shared pointer keeps the object alive for the rest of a call even if its handle is closed
// meanwhile. Callers treat null as an invalid handle.
std::shared_ptr<ScObject> lookup(SC_HANDLE handle) { return handleTable().find(handle); }

using kr::win32::fail;

SC_HANDLE failHandle(DWORD code) {
  SetLastError(code);
  return nullptr;
}

// An empty result means that the call should go on as usual; otherwise the code is the error to
// report.
std::optional<DWORD> takeFault(const char* name) {
  const auto code = kr::machine::takeFault(name);
  if (!code) return std::nullopt;
  return static_cast<DWORD>(*code);
}

// Judges the calling thread, not the process, by comparing group names without regard to case.
bool callerIsAdministrator() {
  const auto identity = kr::machine::callingThreadIdentity();
  return std::any_of(identity.groups.begin(), identity.groups.end(), [](const std::string& group) {
    return strcasecmp(group.c_str(), "BUILTIN\\Administrators") == 0;
  });
}

// The first three members are what the generic rights expand to. The member all is both the
// expansion of GENERIC_ALL and the ceiling for administrators, and everyone is the ceiling for
// other accounts.
struct AccessRules {
  DWORD read, write, execute, all, everyone;
};

// Administrators get every right; other accounts what the default security of the
// manager and of services grants authenticated users.
constexpr AccessRules kManagerRules{
    STANDARD_RIGHTS_READ | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS,
    STANDARD_RIGHTS_WRITE | SC_MANAGER_CREATE_SERVICE | SC_MANAGER_MODIFY_BOOT_CONFIG,
    STANDARD_RIGHTS_EXECUTE | SC_MANAGER_CONNECT | SC_MANAGER_LOCK,
    SC_MANAGER_ALL_ACCESS,
    SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS | READ_CONTROL,
};
// The set for everyone lacks starting, stopping and changing the configuration. A caller who is no
// administrator can thus open a service with GENERIC_READ but is refused with GENERIC_EXECUTE.
constexpr AccessRules kServiceRules{
    STANDARD_RIGHTS_READ | SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_INTERROGATE |
        SERVICE_ENUMERATE_DEPENDENTS,
    STANDARD_RIGHTS_WRITE | SERVICE_CHANGE_CONFIG,
    STANDARD_RIGHTS_EXECUTE | SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE | SERVICE_USER_DEFINED_CONTROL,
    SERVICE_ALL_ACCESS,
    SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_ENUMERATE_DEPENDENTS | SERVICE_INTERROGATE |
        SERVICE_USER_DEFINED_CONTROL | READ_CONTROL,
};

// The rights granted for a request, or nothing when a right asked for is refused.
std::optional<DWORD> grant(DWORD desired, const AccessRules& rules) {
  const DWORD allowed = callerIsAdministrator() ? rules.all : rules.everyone;
  // Generic bits are requests to be translated, not rights of their own. Left in, they would fail
  // the test against the allowed set.
  DWORD wanted = desired & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
  if (desired & GENERIC_READ) wanted |= rules.read;
  if (desired & GENERIC_WRITE) wanted |= rules.write;
  if (desired & GENERIC_EXECUTE) wanted |= rules.execute;
  if (desired & GENERIC_ALL) wanted |= rules.all;
  // One right too many refuses the whole request; it is not trimmed to what is allowed.
  if (wanted & ~allowed) return std::nullopt;
  // MAXIMUM_ALLOWED alone leaves wanted at 0, passes the test and yields the full allowed set.
  // Combined with a right that is not allowed, it is still refused above.
  return (desired & MAXIMUM_ALLOWED) ? allowed : wanted;
}

// The service behind a service handle that holds the right, or the error to fail with.
struct Opened {
  std::shared_ptr<ScObject> object;
  // A copy read at the start of the call; it does not follow changes made to the store afterwards.
  // Set only when error is ERROR_SUCCESS.
  std::optional<services::Stored> service;
  DWORD error = ERROR_SUCCESS;
};

// Checks in a fixed order: the handle, then the right, then whether the service still exists. A
// manager handle counts as invalid here. Callers must test error before using service.
Opened openedService(SC_HANDLE handle, DWORD right) {
  Opened opened;
  opened.object = lookup(handle);
  if (!opened.object || !opened.object->isService) {
    opened.error = ERROR_INVALID_HANDLE;
  } else if ((opened.object->granted & right) != right) {
    opened.error = ERROR_ACCESS_DENIED;
  } else {
    // The service may have gone from the store since the handle was opened, so it is looked up
    // again.
    opened.service = services::find(opened.object->machine().db(), opened.object->serviceName);
    if (!opened.service) opened.error = ERROR_SERVICE_DOES_NOT_EXIST;
  }
  return opened;
}

// The type comes from the configuration and the changing members from the computed status, so both
// must belong to the same service.
void fillStatus(const services::Stored& service, const services::Status& status, LPSERVICE_STATUS out) {
  out->dwServiceType = service.config.type;
  out->dwCurrentState = status.currentState;
  out->dwControlsAccepted = status.controlsAccepted;
  out->dwWin32ExitCode = status.win32ExitCode;
  out->dwServiceSpecificExitCode = 0;
  out->dwCheckPoint = status.checkPoint;
  out->dwWaitHint = status.waitHint;
}

// A null name matches nothing. Both names are converted to UTF-8 because strcasecmp works on
// bytes.
bool isDatabaseName(LPCWSTR name, LPCWSTR expected) {
  return name && strcasecmp(kr::toUtf8(name).c_str(), kr::toUtf8(expected).c_str()) == 0;
}

// Checks the machine before the database, so an unreachable machine is reported even when the
// database name is wrong too. The peer is set only for another machine; left null, it means this
// one.
DWORD managerError(LPCWSTR machineName, LPCWSTR databaseName, std::shared_ptr<Machine>& peer) {
  namespace network = kr::machine::network;
  // A null machine name is resolved as an empty one, because a string view must not be built from
  // a null pointer.
  const auto destination = network::resolve(std::u16string_view(machineName ? machineName : u""));
  if (destination.reach == network::Reach::Unknown) return RPC_S_SERVER_UNAVAILABLE;
  if (destination.reach == network::Reach::Peer) {
    try {
      peer = Machine::openPeer(destination.root);
    } catch (const kr::machine::MachineError&) {
      return RPC_S_SERVER_UNAVAILABLE;
    }
  }
  // A null database name stands for the active database. The failed database is a known name
  // without a database behind it, so it gets a different error from an unknown name.
  if (databaseName && !isDatabaseName(databaseName, SERVICES_ACTIVE_DATABASEW))
    return isDatabaseName(databaseName, SERVICES_FAILED_DATABASEW) ? ERROR_DATABASE_DOES_NOT_EXIST : ERROR_INVALID_NAME;
  return ERROR_SUCCESS;
}

// Expects an Opened without error and a status that is not null.
DWORD stop(const Opened& opened, std::int64_t now, LPSERVICE_STATUS status) {
  const auto current = services::statusAt(*opened.service, now);
  // Filled in before the checks, so the caller also learns the state when the stop is refused.
  fillStatus(*opened.service, current, status);
  if (current.currentState == SERVICE_STOPPED) return ERROR_SERVICE_NOT_ACTIVE;
  // Neither stopped nor running means that the service is in between, for instance still starting,
  // and cannot take a stop now.
  if (current.currentState != SERVICE_RUNNING) return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
  if (!(current.controlsAccepted & SERVICE_ACCEPT_STOP)) return ERROR_INVALID_SERVICE_CONTROL;
  auto& db = opened.object->machine().db();
  services::beginStop(db, *opened.service, now);
  // The record in opened dates from before the stop, so the service is read again to report the
  // state that beginStop brought about.
  fillStatus(*opened.service, services::statusAt(*services::find(db, opened.service->config.name), now), status);
  return ERROR_SUCCESS;
}

// The right a control code needs, or nothing for a code that is not a control.
std::optional<DWORD> rightForControl(DWORD control) {
  if (control == SERVICE_CONTROL_STOP) return SERVICE_STOP;
  if (control == SERVICE_CONTROL_INTERROGATE) return SERVICE_INTERROGATE;
  // The range runs from 6 to 10 in Windows' numbering; the + 1 takes in the control that disables
  // a network binding, which follows directly on the one that enables it.
  if (control == SERVICE_CONTROL_PAUSE || control == SERVICE_CONTROL_CONTINUE ||
      (control >= SERVICE_CONTROL_PARAMCHANGE && control <= SERVICE_CONTROL_NETBINDENABLE + 1))
    return SERVICE_PAUSE_CONTINUE;
  // Windows leaves the codes 128 to 255 to the services themselves. Whatever is not matched by
  // now, such as the shutdown control, gives nothing, and ControlService reports an invalid
  // parameter.
  if (control >= 128 && control <= 255) return SERVICE_USER_DEFINED_CONTROL;
  return std::nullopt;
}

// QUERY_SERVICE_CONFIGW followed by its texts, laid out as Windows lays them out.
class ConfigBlock {
 public:
  // Converts the texts once, so that size and write count the same characters. The two empty texts
  // are the load order group and the dependencies.
  explicit ConfigBlock(const services::Config& c)
      : texts_{kr::fromUtf8(c.binaryPath), u"", u"", kr::fromUtf8(c.account), kr::fromUtf8(c.displayName)} {}

  DWORD size() const {
    // For a path of 8 characters, an account of 11 and a display name of 4, the texts take 23
    // characters and 6 zeros, so 58 bytes follow the structure.
    std::size_t bytes = sizeof(QUERY_SERVICE_CONFIGW);
    // Dependencies are a list that ends with an empty text: two terminating zeros.
    for (std::size_t i = 0; i < texts_.size(); ++i) bytes += (texts_[i].size() + (i == 2 ? 2 : 1)) * sizeof(WCHAR);
    return static_cast<DWORD>(bytes);
  }

  // The buffer must hold at least size() bytes, as nothing is checked here. The pointers stored in
  // the structure lead into the same buffer and are good only as long as it stays in place.
  void write(const services::Config& c, LPQUERY_SERVICE_CONFIGW out) const {
    out->dwServiceType = c.type;
    out->dwStartType = c.startType;
    out->dwErrorControl = c.errorControl;
    out->dwTagId = 0;
    auto* at = reinterpret_cast<WCHAR*>(out + 1);
    // Must keep the order of texts_, since the loop pairs the two by index.
    LPWSTR* fields[] = {&out->lpBinaryPathName, &out->lpLoadOrderGroup, &out->lpDependencies, &out->lpServiceStartName,
                        &out->lpDisplayName};
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      *fields[i] = at;
      std::memcpy(at, texts_[i].data(), texts_[i].size() * sizeof(WCHAR));
      at += texts_[i].size();
      *at++ = 0;
      // The second zero that size counts for the dependencies; the two places must change
      // together.
      if (i == 2) *at++ = 0;
    }
  }

 private:
  std::array<std::u16string, 5> texts_;
};

bool validStartType(DWORD startType, DWORD serviceType) {
  // SERVICE_NO_CHANGE is the largest DWORD, so it has to be let through before the range test
  // below.
  if (startType == SERVICE_NO_CHANGE) return true;
  if (startType > SERVICE_DISABLED) return false;
  const bool driver = serviceType & (SERVICE_KERNEL_DRIVER | SERVICE_FILE_SYSTEM_DRIVER);
  // Start types below SERVICE_AUTO_START are the boot and system starts, which only drivers may
  // use.
  return driver || startType >= SERVICE_AUTO_START;
}

bool validServiceType(DWORD type) {
  if (type == SERVICE_NO_CHANGE) return true;
  // With the interactive flag removed, the rest must equal exactly one known type. Own process and
  // shared process combined are refused.
  const DWORD base = type & ~SERVICE_INTERACTIVE_PROCESS;
  const bool win32 = base == SERVICE_WIN32_OWN_PROCESS || base == SERVICE_WIN32_SHARE_PROCESS;
  // Only the two process types may be interactive; a driver with this flag is refused.
  if (type & SERVICE_INTERACTIVE_PROCESS) return win32;
  return win32 || base == SERVICE_KERNEL_DRIVER || base == SERVICE_FILE_SYSTEM_DRIVER;
}

// Changes are gathered in a copy and stored at the very end, so a refused argument leaves the
// service as it was. SERVICE_NO_CHANGE or a null text keeps the present setting.
DWORD changeConfig(const Opened& opened, DWORD type, DWORD startType, DWORD errorControl, LPCWSTR path, LPCWSTR account,
                   LPCWSTR displayName) {
  services::Config config = opened.service->config;
  if (!validServiceType(type)) return ERROR_INVALID_PARAMETER;
  if (type != SERVICE_NO_CHANGE) config.type = type;
  // Tested against the type as it will be after the change, which is why the type is handled
  // first: a call that makes a driver an own process service cannot also ask for a boot start.
  if (!validStartType(startType, config.type)) return ERROR_INVALID_PARAMETER;
  if (startType != SERVICE_NO_CHANGE) config.startType = startType;
  if (errorControl != SERVICE_NO_CHANGE && errorControl > SERVICE_ERROR_CRITICAL) return ERROR_INVALID_PARAMETER;
  if (errorControl != SERVICE_NO_CHANGE) config.errorControl = errorControl;
  // Null means keep the path, but an empty path is an error.
  if (path && !*path) return ERROR_INVALID_PARAMETER;
  if (path) config.binaryPath = kr::toUtf8(path);
  if (account) config.account = kr::toUtf8(account);
  auto& db = opened.object->machine().db();
  // An empty display name is treated like null and leaves the old one in place.
  if (displayName && *displayName) {
    config.displayName = kr::toUtf8(displayName);
    // A display name may not equal another service's display name or service name, ignoring case.
    // The service itself is skipped, so it can keep its display name or take its own service name.
    for (const auto& other : services::all(db))
      if (strcasecmp(other.config.name.c_str(), config.name.c_str()) != 0 &&
          (strcasecmp(other.config.displayName.c_str(), config.displayName.c_str()) == 0 ||
           strcasecmp(other.config.name.c_str(), config.displayName.c_str()) == 0))
        return ERROR_DUPLICATE_SERVICE_NAME;
  }
  services::writeConfig(db, config);
  return ERROR_SUCCESS;
}

// Runs the body of a call and turns its error code into the BOOL result. Standard exceptions stop
// here as ERROR_GEN_FAILURE, so that they do not run on into callers who expect a C interface.
template <class Call>
BOOL guarded(Call&& call) {
  try {
    const DWORD error = call();
    return error == ERROR_SUCCESS ? TRUE : fail(error);
  } catch (const std::exception&) {
    return fail(ERROR_GEN_FAILURE);
  }
}

}  // namespace

extern "C" {

SC_HANDLE WINAPI OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess) {
  try {
    // A fault set for this call wins over every check of the arguments.
    if (auto code = takeFault("OpenSCManagerW")) return failHandle(*code);
    auto object = std::make_shared<ScObject>();
    // Fills in the new object's peer directly. On failure the object is dropped without ever
    // having had a handle.
    if (const DWORD error = managerError(machineName, databaseName, object->peer)) return failHandle(error);
    const auto granted = grant(desiredAccess, kManagerRules);
    if (!granted) return failHandle(ERROR_ACCESS_DENIED);
    // Every opened manager may be connected to, whatever was asked for.
    object->granted = *granted | SC_MANAGER_CONNECT;
    return insert(std::move(object));
  } catch (const std::exception&) {
    return failHandle(ERROR_GEN_FAILURE);
  }
}

SC_HANDLE WINAPI OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess) {
  try {
    const auto owner = lookup(manager);
    // Only a manager handle can open services; a service handle is refused as invalid.
    if (!owner || owner->isService) return failHandle(ERROR_INVALID_HANDLE);
    if (!serviceName) return failHandle(ERROR_INVALID_ADDRESS);
    if (auto code = takeFault("OpenServiceW")) return failHandle(*code);
    const auto service = services::find(owner->machine().db(), kr::toUtf8(serviceName));
    // Existence is checked before access, so a missing service is reported as such even to callers
    // who would be denied.
    if (!service) return failHandle(ERROR_SERVICE_DOES_NOT_EXIST);
    const auto granted = grant(desiredAccess, kServiceRules);
    if (!granted) return failHandle(ERROR_ACCESS_DENIED);
    auto object = std::make_shared<ScObject>();
    // The service object shares the peer itself and does not point back to the manager, so it
    // stays usable after the manager handle is closed.
    object->peer = owner->peer;
    object->isService = true;
    // Keeps the name as the store has it, not as the caller spelled it.
    object->serviceName = service->config.name;
    object->granted = *granted;
    return insert(std::move(object));
  } catch (const std::exception&) {
    return failHandle(ERROR_GEN_FAILURE);
  }
}

// Serves manager and service handles alike. Closing a handle a second time finds nothing to remove
// and fails.
BOOL WINAPI CloseServiceHandle(SC_HANDLE object) {
  if (!handleTable().remove(object)) return fail(ERROR_INVALID_HANDLE);
  return TRUE;
}

BOOL WINAPI QueryServiceStatus(SC_HANDLE handle, LPSERVICE_STATUS status) {
  static kr::machine::CachedFaultPoint fault("QueryServiceStatus");
  return guarded([&]() -> DWORD {
    // A bad handle is reported ahead of a null status.
    if (!status) return lookup(handle) ? ERROR_INVALID_ADDRESS : ERROR_INVALID_HANDLE;
    const auto opened = openedService(handle, SERVICE_QUERY_STATUS);
    if (opened.error) return opened.error;
    // Taken only after the handle and right have passed, so a call that fails those checks does
    // not use up the fault.
    if (auto code = fault.take()) return static_cast<DWORD>(*code);
    // Time comes from the machine that the service is on, which for a peer is not the current
    // machine.
    const auto now = kr::machine::nowMilliseconds(opened.object->machine());
    fillStatus(*opened.service, services::statusAt(*opened.service, now), status);
    return ERROR_SUCCESS;
  });
}

BOOL WINAPI ControlService(SC_HANDLE handle, DWORD control, LPSERVICE_STATUS status) {
  return guarded([&]() -> DWORD {
    if (!lookup(handle)) return ERROR_INVALID_HANDLE;
    if (!status) return ERROR_INVALID_ADDRESS;
    // The control code decides which right the handle needs, so it must be known before
    // openedService is asked.
    const auto right = rightForControl(control);
    if (!right) return ERROR_INVALID_PARAMETER;
    const auto opened = openedService(handle, *right);
    if (opened.error) return opened.error;
    if (auto code = takeFault("ControlService")) return *code;
    const auto now = kr::machine::nowMilliseconds(opened.object->machine());
    if (control == SERVICE_CONTROL_STOP) return stop(opened, now, status);
    const auto current = services::statusAt(*opened.service, now);
    // As with a stop, the caller gets the state even when the control is refused below.
    fillStatus(*opened.service, current, status);
    if (current.currentState == SERVICE_STOPPED) return ERROR_SERVICE_NOT_ACTIVE;
    // The emulated services answer an interrogation and accept no other control.
    return control == SERVICE_CONTROL_INTERROGATE ? ERROR_SUCCESS : ERROR_INVALID_SERVICE_CONTROL;
  });
}

// The start arguments are ignored.
BOOL WINAPI StartServiceW(SC_HANDLE handle, DWORD, LPCWSTR*) {
  return guarded([&]() -> DWORD {
    const auto opened = openedService(handle, SERVICE_START);
    if (opened.error) return opened.error;
    if (auto code = takeFault("StartServiceW")) return *code;
    // Checked ahead of the state, so a disabled service reports this error even while it is
    // running.
    if (opened.service->config.startType == SERVICE_DISABLED) return ERROR_SERVICE_DISABLED;
    auto& machine = opened.object->machine();
    const auto now = kr::machine::nowMilliseconds(machine);
    // Any state but stopped counts as running, including one where a stop is still under way.
    if (services::statusAt(*opened.service, now).currentState != SERVICE_STOPPED) return ERROR_SERVICE_ALREADY_RUNNING;
    // The call does not wait for the service to run; callers follow the start with
    // QueryServiceStatus.
    services::beginStart(machine.db(), *opened.service, now);
    return ERROR_SUCCESS;
  });
}

BOOL WINAPI QueryServiceConfigW(SC_HANDLE handle, LPQUERY_SERVICE_CONFIGW config, DWORD bufferSize,
                                LPDWORD bytesNeeded) {
  return guarded([&]() -> DWORD {
    if (!lookup(handle)) return ERROR_INVALID_HANDLE;
    if (!bytesNeeded) return ERROR_INVALID_ADDRESS;
    const auto opened = openedService(handle, SERVICE_QUERY_CONFIG);
    if (opened.error) return opened.error;
    if (auto code = takeFault("QueryServiceConfigW")) return *code;
    const ConfigBlock block(opened.service->config);
    *bytesNeeded = block.size();
    // The needed size has been stored by now, so a caller can first ask with a null buffer, then
    // allocate that much and call again. A buffer of exactly that size is enough.
    if (!config || bufferSize < block.size()) return ERROR_INSUFFICIENT_BUFFER;
    block.write(opened.service->config, config);
    return ERROR_SUCCESS;
  });
}

// The unnamed parameters, which are the load order group, tag, dependencies and password, are
// accepted and have no effect.
BOOL WINAPI ChangeServiceConfigW(SC_HANDLE handle, DWORD serviceType, DWORD startType, DWORD errorControl,
                                 LPCWSTR binaryPathName, LPCWSTR, LPDWORD, LPCWSTR, LPCWSTR serviceStartName, LPCWSTR,
                                 LPCWSTR displayName) {
  return guarded([&]() -> DWORD {
    const auto opened = openedService(handle, SERVICE_CHANGE_CONFIG);
    if (opened.error) return opened.error;
    if (auto code = takeFault("ChangeServiceConfigW")) return *code;
    return changeConfig(opened, serviceType, startType, errorControl, binaryPathName, serviceStartName, displayName);
  });
}

}  // extern "C"
