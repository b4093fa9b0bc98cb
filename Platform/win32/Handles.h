// Kernel object handles of the process: logon tokens, the standard streams … Each kind
// of object derives from KernelObject; CloseHandle ends any of them.
#pragma once

#include <memory>

#include "win32/Errors.h"
#include "win32/Types.h"

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

extern "C" {
KRAPI BOOL WINAPI CloseHandle(HANDLE object);
}

namespace kr::win32 {

class KRAPI KernelObject {
 public:
  virtual ~KernelObject();
};

// An object that WriteFile writes to.
class KRAPI WritableObject : public virtual KernelObject {
 public:
  // Writes bytes and says how many went; ERROR_SUCCESS or the Win32 error.
  virtual DWORD write(const void* bytes, DWORD count, DWORD& written) = 0;
};

// An object that ReadFile reads from.
class KRAPI ReadableObject : public virtual KernelObject {
 public:
  // Reads up to count bytes and says how many came; ERROR_SUCCESS, or the Win32 error
  // (ERROR_MORE_DATA with read set when more of the same message waits).
  virtual DWORD read(void* bytes, DWORD count, DWORD& read) = 0;
};

// Enters an object into the process's handle table and returns its new handle.
KRAPI HANDLE insertHandle(std::shared_ptr<KernelObject> object);
// The object behind a handle, or null when the handle is not open.
KRAPI std::shared_ptr<KernelObject> findHandle(HANDLE handle);
// How many handles the process holds open, so that tests can see a handle left open.
KRAPI std::size_t openHandleCount();

// The object behind a handle when it is of kind T, else null.
template <class T>
std::shared_ptr<T> findHandleOf(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(findHandle(handle));
}

}  // namespace kr::win32
