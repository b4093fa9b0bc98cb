// The user-interface calls that actions make, answered by the host in place of a user.
#pragma once

#include <functional>
#include <string>

#include "win32/Types.h"

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNO = 0x4;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

extern "C" KRAPI int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

namespace kr::ui {

// The button the host presses on every message box (IDOK when none was chosen).
KRAPI void setMessageBoxAnswer(int button);

}  // namespace kr::ui
