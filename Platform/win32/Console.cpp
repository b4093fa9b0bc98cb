#include "win32/Console.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>

namespace {

// One of the process's standard streams, on its file descriptor.
class StandardStream : public kr::win32::WritableObject {
 public:
  explicit StandardStream(int fd) : fd_(fd) {}

  DWORD write(const void* bytes, DWORD count, DWORD& written) override {
    written = 0;
    const auto* at = static_cast<const char*>(bytes);
    while (written < count) {
      const ssize_t n = ::write(fd_, at + written, count - written);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno == EPIPE ? ERROR_BROKEN_PIPE : ERROR_GEN_FAILURE;
      written += static_cast<DWORD>(n);
    }
    return ERROR_SUCCESS;
  }

 private:
  int fd_;
};

// Moves bytes through the object behind a handle, as WriteFile and ReadFile do: the handle
// must stand for an object of the kind, and the count moved is reported even on failure.
template <class Object, class Buffer>
BOOL transfer(HANDLE file, Buffer buffer, DWORD count, LPDWORD moved, DWORD (Object::*move)(Buffer, DWORD, DWORD&)) {
  const auto object = kr::win32::findHandleOf<Object>(file);
  if (!object) return kr::win32::fail(ERROR_INVALID_HANDLE);
  if (!buffer && count) return kr::win32::fail(ERROR_INVALID_PARAMETER);
  DWORD done = 0;
  const DWORD error = (*object.*move)(buffer, count, done);
  if (moved) *moved = done;
  if (error != ERROR_SUCCESS) return kr::win32::fail(error);
  return TRUE;
}

}  // namespace

extern "C" {

HANDLE WINAPI GetStdHandle(DWORD stdHandle) {
  static std::once_flag once;
  static HANDLE handles[3];
  std::call_once(once, [] {
    for (int fd = 0; fd < 3; ++fd) handles[fd] = kr::win32::insertHandle(std::make_shared<StandardStream>(fd));
  });
  switch (stdHandle) {
    case STD_INPUT_HANDLE:
      return handles[0];
    case STD_OUTPUT_HANDLE:
      return handles[1];
    case STD_ERROR_HANDLE:
      return handles[2];
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return INVALID_HANDLE_VALUE;
  }
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED) {
  return transfer(file, buffer, bytesToWrite, bytesWritten, &kr::win32::WritableObject::write);
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED) {
  return transfer(file, buffer, bytesToRead, bytesRead, &kr::win32::ReadableObject::read);
}

}  // extern "C"
