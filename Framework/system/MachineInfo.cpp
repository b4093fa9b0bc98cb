/*
 * Reads the computer's names and the host module's version straight from Windows, each function
 * standing alone.
 */
#include "system/MachineInfo.h"

#include <cstring>

#include "crt/WideFormat.h"
#include "win32/Process.h"
#include "win32/SystemInfo.h"

std::u16string GetComputerNetBIOSName() {
  WCHAR name[260];
  DWORD size = 260;
  if (!GetComputerNameExW(ComputerNameNetBIOS, name, &size)) return {};
  return name;
}

std::u16string GetHostFileVersion() {
  const HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_VERSION);
  const HGLOBAL loaded = resource ? LoadResource(nullptr, resource) : nullptr;
  const auto* block = static_cast<const BYTE*>(loaded ? LockResource(loaded) : nullptr);
  if (!block) return u"0.0.0.0";
  DWORD versionMS;
  DWORD versionLS;
  // The fixed file information starts at byte 40, after a 6-byte header, the 32-byte key
  // "VS_VERSION_INFO" and 2 bytes of padding; its file version words follow 8 bytes later. A
  // versionMS of 0x00020005 prints as "2.5".
  std::memcpy(&versionMS, block + 48, sizeof versionMS);
  std::memcpy(&versionLS, block + 52, sizeof versionLS);
  return kr::formatWide(u"%d.%d.%d.%d", HIWORD(versionMS), LOWORD(versionMS), HIWORD(versionLS), LOWORD(versionLS));
}

bool GetPrimaryDnsDomain(std::u16string* domain) {
  WCHAR buffer[260];
  buffer[0] = u'\0';
  // DnsQueryConfig counts this length in bytes, here 520, not in characters.
  DWORD length = sizeof buffer;
  const bool found =
      DnsQueryConfig(DnsConfigPrimaryDomainName_W, 0, nullptr, nullptr, buffer, &length) == 0 && buffer[0] != u'\0';
  if (domain) *domain = found ? std::u16string(buffer) : std::u16string();
  return found;
}
