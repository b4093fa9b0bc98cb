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
  const auto target = kr::win32::findHandleOf<kr::win32::WritableObject>(file);
  if (!target) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!buffer && bytesToWrite) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD written = 0;
  const DWORD error = target->write(buffer, bytesToWrite, written);
  if (bytesWritten) *bytesWritten = written;
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"

extern "C" BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED) {
  const auto source = kr::win32::findHandleOf<kr::win32::ReadableObject>(file);
  if (!source) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!buffer && bytesToRead) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD read = 0;
  const DWORD error = source->read(buffer, bytesToRead, read);
  if (bytesRead) *bytesRead = read;
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}
