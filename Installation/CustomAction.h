// The form of an exported custom action: the installer's session handle in, an
// installer result code out, under its plain name.
#pragma once

#include "msi/Msi.h"
#include "win32/Types.h"

#define KR_CUSTOM_ACTION extern "C" __attribute__((visibility("default"))) UINT WINAPI

// Installer result codes of the actions.
inline constexpr UINT kActionSuccess = ERROR_SUCCESS;
inline constexpr UINT kActionUserExit = ERROR_INSTALL_USEREXIT;
inline constexpr UINT kActionFailure = ERROR_INSTALL_FAILURE;
