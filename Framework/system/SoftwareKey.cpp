#include "system/SoftwareKey.h"

#include "crt/WideFormat.h"
#include "win32/Process.h"

namespace {

bool RunsUnderWow64() {
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  return wow64 != FALSE;
}

}  // namespace

bool OpenSoftwareKey(std::u16string subKey, bool forWriting, int view, HKEY& key) {
  REGSAM access = forWriting ? KEY_ALL_ACCESS : KEY_READ;
  if (view == k64BitRegistryView) {
    if (!RunsUnderWow64()) return false;
    access |= KEY_WOW64_64KEY;
  } else if (view != kNativeRegistryView) {
    return false;
  }
  const std::u16string path = kr::formatWide(u"SOFTWARE\\%s", subKey.c_str());
  DWORD disposition = 0;
  return RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key,
                         &disposition) == ERROR_SUCCESS;
}

int ProductKeyView() { return RunsUnderWow64() ? k64BitRegistryView : kNativeRegistryView; }
