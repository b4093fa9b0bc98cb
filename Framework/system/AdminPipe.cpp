#include "system/AdminPipe.h"

#include <algorithm>
#include <cstring>

#include "win32/Handles.h"
#include "win32/NamedPipe.h"

namespace {

constexpr const char16_t* kAdminPipeName = u"KRVIpcAdminApi";
constexpr DWORD kBusyWaitMs = 30000;
constexpr DWORD kReadChunkBytes = 2048;

// Closes the pipe handle on every way out.
class PipeHandle {
 public:
  explicit PipeHandle(HANDLE handle) : handle_(handle) {}
  ~PipeHandle() { CloseHandle(handle_); }
  PipeHandle(const PipeHandle&) = delete;
  PipeHandle& operator=(const PipeHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Opens the pipe, waiting for a free instance as often as the pipe is busy; the
// serving process may only identify the caller, never act as the caller.
HANDLE OpenAdminPipe(const std::u16string& pipeName, DWORD& error) {
  for (;;) {
    const HANDLE pipe = CreateFileW(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (pipe != INVALID_HANDLE_VALUE) return pipe;
    error = GetLastError();
    if (error != ERROR_PIPE_BUSY) return INVALID_HANDLE_VALUE;
    if (!WaitNamedPipeW(pipeName.c_str(), kBusyWaitMs)) {
      error = ERROR_PIPE_BUSY;
      return INVALID_HANDLE_VALUE;
    }
  }
}

// With the room for the reply used up, the message may still hold its terminating zero,
// which belongs in the buffer's last two bytes; anything else there is more reply than
// the buffer holds.
DWORD ReadTerminator(HANDLE pipe, unsigned char* lastTwoBytes) {
  DWORD read = 0;
  if (!ReadFile(pipe, lastTwoBytes, 2, &read, nullptr)) return ERROR_MORE_DATA;
  for (DWORD i = 0; i < read; ++i)
    if (lastTwoBytes[i] != 0) return ERROR_MORE_DATA;
  return ERROR_SUCCESS;
}

// Reads the reply message into buffer, at most up to its last two bytes, which stay for
// the terminating zero; the count read, or the error.
DWORD ReadReply(HANDLE pipe, unsigned char* buffer, DWORD& total) {
  constexpr DWORD kRoom = kAdminPipeBufferBytes - 2;
  total = 0;
  while (total < kRoom) {
    DWORD read = 0;
    const DWORD ask = std::min(kReadChunkBytes, kRoom - total);
    const bool whole = ReadFile(pipe, buffer + total, ask, &read, nullptr);
    total += read;
    if (whole) return ERROR_SUCCESS;
    if (const DWORD error = GetLastError(); error != ERROR_MORE_DATA) return error;
  }
  return ReadTerminator(pipe, buffer + kRoom);
}

}  // namespace

DWORD CallAdminPipe(const std::u16string& server, const std::u16string& request, std::u16string& reply) {
  const std::u16string pipeName = u"\\\\" + server + u"\\pipe\\" + kAdminPipeName;
  const std::size_t requestBytes = (request.size() + 1) * sizeof(char16_t);
  if (requestBytes > kAdminPipeBufferBytes) return ERROR_INSUFFICIENT_BUFFER;

  DWORD error = ERROR_SUCCESS;
  const PipeHandle pipe(OpenAdminPipe(pipeName, error));
  if (pipe.get() == INVALID_HANDLE_VALUE) return error;

  alignas(char16_t) unsigned char buffer[kAdminPipeBufferBytes];
  std::memcpy(buffer, request.c_str(), requestBytes);
  DWORD mode = PIPE_READMODE_MESSAGE;
  if (!SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr)) return GetLastError();
  DWORD written = 0;
  if (!WriteFile(pipe.get(), buffer, static_cast<DWORD>(requestBytes), &written, nullptr)) return GetLastError();

  DWORD total = 0;
  if (const DWORD readError = ReadReply(pipe.get(), buffer, total)) return readError;
  buffer[total] = 0;
  buffer[total + 1] = 0;
  std::u16string text(total / 2 + 1, u'\0');
  std::memcpy(text.data(), buffer, text.size() * sizeof(char16_t));
  reply.assign(text.c_str());
  return ERROR_SUCCESS;
}
