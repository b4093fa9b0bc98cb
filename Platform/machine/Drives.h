// Where a Windows path of the emulated machine lies on this host.
#pragma once

#include <string>
#include <string_view>

#include "win32/Types.h"

namespace kr::machine {

// The host path of a Windows file path on the current machine: "C:\x" is drive_c/x in the
// machine root, a path rooted without a drive ("\x", "/x") is on the current drive C:, and
// a relative path such as "Logs\a.log" is in the process's current directory C:\Windows\System32;
// '\' and '/' separate folders in all of them. Empty for a path the machine cannot place:
// a UNC path.
KRAPI std::string hostFilePath(std::u16string_view windowsPath);

// Whether a host path lies in the current machine's folder.
KRAPI bool onMachine(const std::string& hostPath);

// hostFilePath for a file that is to be written: empty also when the machine is read-only
// and the file would lie in its folder.
KRAPI std::string hostFilePathForWriting(std::u16string_view windowsPath);

}  // namespace kr::machine
