// Where a Windows path of the emulated machine lies on this host.
#pragma once

#include <string>
#include <string_view>

#include "win32/Types.h"

namespace kr::machine {

// The host path of a Windows file path on the current machine: "C:\x" is drive_c/x in the
// machine root, a path that starts with '/' is a Linux path, and a relative path such as
// "Logs\a.log" stays relative to the process's current directory; '\' separates folders
// in all of them. Empty for a path the machine cannot place: a UNC path, or a path rooted
// without a drive.
KRAPI std::string hostFilePath(std::u16string_view windowsPath);

}  // namespace kr::machine
