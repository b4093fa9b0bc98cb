// A test action: logs through the custom-action kit and shows a message box.
#include "CustomAction.h"
#include "msi/Ui.h"
#include "msi/Wca.h"

KR_CUSTOM_ACTION TestAction(MSIHANDLE install) {
  const HRESULT hr = WcaInitialize(install, "TestAction");
  if (FAILED(hr)) {
    WcaLogError(hr, "Failed to initialize");
  } else {
    WcaLog(LOGMSG_STANDARD, "Initialized.");
    MessageBoxW(nullptr, u"This is a test DLL", u"Debug", MB_OK);
  }
  return WcaFinalize(FAILED(hr) ? kActionFailure : kActionSuccess);
}
