// The schema objects of the loaded custom-action library, found as a reader without the
// product's headers finds them: every 8-byte aligned word 900000 in the library's data
// segments starts an object, whose fields are read at their fixed offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kr::test {

struct FoundObject {
  const std::byte* address = nullptr;
  bool readOnly = false;  // lies in pages mapped without write access
  std::int32_t kind = 0;
  std::int32_t type = 0, reserved = 0;                   // columns
  std::int32_t flag = 0;                                 // tables
  std::int32_t firstAttribute = 0, secondAttribute = 0;  // statements
  std::int32_t intFirst = 0, intSecond = 0, boolValue = 0;
  double doubleValue = 0.0;
  std::int64_t timeValue = 0;
  std::uint16_t maxLength = 0;
  // The object as a line of ExpectedSchema.txt, with anything the file does not expect appended.
  std::string line;
};

class LoadedLibrary {
 public:
  // Loads libKRInstallNative.so from KR_BIN_DIR, else from this program's folder.
  LoadedLibrary();
  ~LoadedLibrary();
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  // Every object, in address order; an unknown kind or a name outside the library is a
  // test failure.
  std::vector<FoundObject> schemaObjects() const;

  // Unloads now; false when the library stays mapped.
  bool unload();

 private:
  void* handle_ = nullptr;
};

}  // namespace kr::test
