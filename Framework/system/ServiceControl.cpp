#include "system/ServiceControl.h"

#include "win32/Services.h"
#include "win32/Time.h"

namespace {

constexpr DWORD kPollIntervalMs = 500;
constexpr int kChangeWaitSeconds = 60;

// The manager and one service of a machine, opened with full access and closed together.
class OpenedService {
 public:
  OpenedService(const std::u16string& machine, const std::u16string& service) {
    manager_ = OpenSCManagerW(machine.c_str(), nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager_) {
      error_ = GetLastError();
      return;
    }
    service_ = OpenServiceW(manager_, service.c_str(), SERVICE_ALL_ACCESS);
    if (!service_) error_ = GetLastError();
  }
  ~OpenedService() {
    if (service_) CloseServiceHandle(service_);
    if (manager_) CloseServiceHandle(manager_);
  }
  OpenedService(const OpenedService&) = delete;
  OpenedService& operator=(const OpenedService&) = delete;

  bool ok() const { return service_ != nullptr; }
  SC_HANDLE handle() const { return service_; }
  // The error of the open that failed.
  DWORD error() const { return error_; }

 private:
  SC_HANDLE manager_ = nullptr;
  SC_HANDLE service_ = nullptr;
  DWORD error_ = ERROR_SUCCESS;
};

// Polls every half second, at most twice per second of the wait; true at the first poll
// that reads the state. A failed query counts as a poll that did not see it.
bool WaitForState(SC_HANDLE service, DWORD state, int seconds) {
  for (long long poll = 0; poll < 2LL * seconds; ++poll) {
    Sleep(kPollIntervalMs);
    SERVICE_STATUS status{};
    if (QueryServiceStatus(service, &status) && status.dwCurrentState == state) return true;
  }
  return false;
}

bool SetStartType(SC_HANDLE service, DWORD startType) {
  return ChangeServiceConfigW(service, SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr) != FALSE;
}

}  // namespace

int StopServiceAndWait(std::u16string machine, std::u16string service, int seconds, DWORD& error) {
  const OpenedService opened(machine, service);
  if (!opened.ok()) {
    error = opened.error();
    return 1;
  }
  SERVICE_STATUS status{};
  if (!ControlService(opened.handle(), SERVICE_CONTROL_STOP, &status)) {
    error = GetLastError();
    return 1;
  }
  return WaitForState(opened.handle(), SERVICE_STOPPED, seconds) ? 0 : 2;
}

int StartServiceAndWait(std::u16string machine, std::u16string service, int seconds, DWORD& error) {
  const OpenedService opened(machine, service);
  if (!opened.ok()) {
    error = opened.error();
    return 1;
  }
  if (!StartServiceW(opened.handle(), 0, nullptr)) {
    error = GetLastError();
    return 1;
  }
  return WaitForState(opened.handle(), SERVICE_RUNNING, seconds) ? 0 : 1;
}

int DisableService(std::u16string machine, std::u16string service) {
  DWORD error = ERROR_SUCCESS;
  const int stopped = StopServiceAndWait(machine, service, kChangeWaitSeconds, error);
  // A service that is not running refuses the stop control; it is as stopped as the
  // wait would have made it, so it is disabled all the same.
  const bool wasStopped = stopped == 1 && error == ERROR_SERVICE_NOT_ACTIVE;
  if (stopped != 0 && !wasStopped) return stopped;
  const OpenedService opened(machine, service);
  return opened.ok() && SetStartType(opened.handle(), SERVICE_DISABLED) ? 0 : 1;
}

int EnableService(std::u16string machine, std::u16string service) {
  const OpenedService opened(machine, service);
  if (!opened.ok() || !SetStartType(opened.handle(), SERVICE_AUTO_START)) return 1;
  DWORD error = ERROR_SUCCESS;
  return StartServiceAndWait(machine, service, kChangeWaitSeconds, error);
}
