// Actions that stop and disable the companion product's service, or set services back
// to automatic start and start them. Their outcome is never reported: the installation
// goes on whatever the services do.
#include "CustomAction.h"
#include "system/ServiceControl.h"

namespace {

constexpr const char16_t* kLocalMachine = u".";
constexpr const char16_t* kCompanionService = u"ZORuruzur";
constexpr const char16_t* kAspNetStateService = u"aspnet_state";
constexpr int kStartWaitSeconds = 60;

}  // namespace

KR_CUSTOM_ACTION DisableZORuruzur(MSIHANDLE) {
  DisableService(kLocalMachine, kCompanionService);
  return kActionSuccess;
}

KR_CUSTOM_ACTION EnableZORuruzur(MSIHANDLE) {
  EnableService(kLocalMachine, kCompanionService);
  return kActionSuccess;
}

// Starts the service also when its start type could not be changed; when the enabling
// started it, this second start fails at once as already running.
KR_CUSTOM_ACTION EnableASPNET_State_Service(MSIHANDLE) {
  EnableService(kLocalMachine, kAspNetStateService);
  DWORD error = 0;
  StartServiceAndWait(kLocalMachine, kAspNetStateService, kStartWaitSeconds, error);
  return kActionSuccess;
}
