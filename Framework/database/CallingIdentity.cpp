#include "database/CallingIdentity.h"

#include "win32/UserName.h"

namespace Database {

namespace {

// A domain name, a backslash and the longest user name, with the terminating zero.
constexpr ULONG kUsualNameLength = 15 + 1 + 256 + 1;

}  // namespace

std::u16string CallingWindowsIdentity() {
  std::u16string name(kUsualNameLength, u'\0');
  ULONG size = kUsualNameLength;
  if (!GetUserNameExW(NameSamCompatible, name.data(), &size)) {
    if (GetLastError() != ERROR_MORE_DATA) return std::u16string();
    name.assign(size, u'\0');
    if (!GetUserNameExW(NameSamCompatible, name.data(), &size)) return std::u16string();
  }
  name.resize(size);
  return name;
}

}  // namespace Database
