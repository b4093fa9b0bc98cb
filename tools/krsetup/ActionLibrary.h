// The custom-action library, loaded as the installer loads a DLL.
#pragma once

#include <string>

#include "win32/Types.h"

namespace krsetup {

using CustomAction = UINT (*)(MSIHANDLE);

class ActionLibrary {
 public:
  // Loads the library at path, or libKRInstallNative.so beside this program.
  explicit ActionLibrary(const std::string& path = {});
  ~ActionLibrary();
  ActionLibrary(const ActionLibrary&) = delete;
  ActionLibrary& operator=(const ActionLibrary&) = delete;

  // The exported action of that name, or null.
  CustomAction find(const std::string& name) const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  void* handle_ = nullptr;
};

}  // namespace krsetup
