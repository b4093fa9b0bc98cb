#include "ActionLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace krsetup {

namespace {

std::string defaultLibraryPath() {
  if (const char* env = std::getenv("KR_LIBRARY"); env && *env) return env;
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path() / "libKRInstallNative.so").string();
}

}  // namespace

ActionLibrary::ActionLibrary(const std::string& path) : path_(path.empty() ? defaultLibraryPath() : path) {
  // Kept mapped after dlclose, as a custom-action server keeps the DLL until it exits:
  // the library's process-wide state (its pool of idle connections) lives to the end.
  handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle_) throw std::runtime_error(std::string("cannot load the custom-action library: ") + dlerror());
}

ActionLibrary::~ActionLibrary() { dlclose(handle_); }

CustomAction ActionLibrary::find(const std::string& name) const {
  return reinterpret_cast<CustomAction>(dlsym(handle_, name.c_str()));
}

}  // namespace krsetup
