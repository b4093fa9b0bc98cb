#include "win32/NamedPipe.h"

#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "crt/Utf.h"
#include "machine/Clock.h"
#include "machine/Faults.h"
#include "machine/Machine.h"
#include "machine/Network.h"
#include "machine/PipeSockets.h"

namespace {

using kr::machine::ImpersonationLevel;
using kr::machine::PipeHelloKind;

// How long a wait sleeps between two looks at the pipe, and the wait of
// NMPWAIT_USE_DEFAULT_WAIT (the default time-out of a pipe made without one).
constexpr std::uint32_t kWaitPollMs = 50;
constexpr std::uint32_t kDefaultWaitMs = 50;

// The pipe calls' fault points, checked cheaply while none is armed.
kr::machine::CachedFaultPoint createFileFault("CreateFileW");
kr::machine::CachedFaultPoint waitFault("WaitNamedPipeW");
kr::machine::CachedFaultPoint handleStateFault("SetNamedPipeHandleState");
kr::machine::CachedFaultPoint writeFault("WriteFile");
kr::machine::CachedFaultPoint readFault("ReadFile");

struct PipePath {
  std::string server;
  std::string name;
};

// "\\SERVER\pipe\NAME", with either slash; nothing for another kind of path.
std::optional<PipePath> parsePipePath(LPCWSTR path) {
  std::string text = kr::toUtf8(path);
  for (auto& c : text)
    if (c == '/') c = '\\';
  if (text.rfind("\\\\", 0) != 0) return std::nullopt;
  const std::size_t serverEnd = text.find('\\', 2);
  if (serverEnd == std::string::npos || serverEnd == 2) return std::nullopt;
  constexpr const char* kPipe = "\\pipe\\";
  if (strncasecmp(text.c_str() + serverEnd, kPipe, 6) != 0 || text.size() == serverEnd + 6) return std::nullopt;
  return PipePath{text.substr(2, serverEnd - 2), text.substr(serverEnd + 6)};
}

class Socket {
 public:
  Socket() : fd_(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Says hello on a new connection to the pipe and, when the hello asks, takes the serving
// process's answer; ERROR_SUCCESS with the socket connected, or the error of the open.
DWORD reachPipe(const std::string& socketPath, kr::machine::PipeHello hello, Socket& socket) {
  if (socket.fd() < 0) return ERROR_NOT_ENOUGH_MEMORY;
  sockaddr_un address;
  int folder = -1;
  if (!kr::machine::socketAddressFor(socketPath, address, &folder)) return ERROR_FILE_NOT_FOUND;
  const int rc = ::connect(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  const int error = errno;
  if (folder >= 0) ::close(folder);
  if (rc != 0) return error == EACCES || error == EPERM ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
  if (!kr::machine::sendHello(socket.fd(), hello)) return ERROR_FILE_NOT_FOUND;
  if (hello.kind == PipeHelloKind::OpenUnanswered) return ERROR_SUCCESS;
  const auto status = kr::machine::receiveStatus(socket.fd());
  // A serving process that goes away before it answers has no free instance either.
  if (!status) return ERROR_PIPE_BUSY;
  return *status;
}

ImpersonationLevel levelAllowed(DWORD flagsAndAttributes) {
  if (!(flagsAndAttributes & SECURITY_SQOS_PRESENT)) return ImpersonationLevel::Impersonation;
  return static_cast<ImpersonationLevel>((flagsAndAttributes >> 16) & 3);
}

// The client end of one pipe instance, in byte or message read mode.
class PipeClient : public kr::win32::ReadableObject, public kr::win32::WritableObject {
 public:
  PipeClient(int fd, DWORD access) : fd_(fd), access_(access) {
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
  }
  ~PipeClient() override { ::close(fd_); }

  bool canWrite() const { return access_ & GENERIC_WRITE; }
  void setMessageMode(bool message) { messageMode_ = message; }

  DWORD write(const void* bytes, DWORD count, DWORD& written) override {
    written = 0;
    if (!canWrite()) return ERROR_ACCESS_DENIED;
    if (auto code = writeFault.take()) return static_cast<DWORD>(*code);
    ssize_t n;
    do n = ::send(fd_, bytes, count, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n < 0) return errno == EMSGSIZE ? ERROR_INVALID_PARAMETER : ERROR_NO_DATA;
    written = static_cast<DWORD>(n);
    return ERROR_SUCCESS;
  }

  DWORD read(void* bytes, DWORD count, DWORD& read) override {
    read = 0;
    if (!(access_ & GENERIC_READ)) return ERROR_ACCESS_DENIED;
    if (auto code = readFault.take()) return static_cast<DWORD>(*code);
    if (taken_ == message_.size() && !receiveMessage(0)) return ERROR_BROKEN_PIPE;
    read = take(static_cast<unsigned char*>(bytes), count);
    if (messageMode_) return taken_ < message_.size() ? ERROR_MORE_DATA : ERROR_SUCCESS;
    // In byte read mode a read goes on into the messages that already wait, as far as it asks.
    while (read < count && receiveMessage(MSG_DONTWAIT))
      read += take(static_cast<unsigned char*>(bytes) + read, count - read);
    return ERROR_SUCCESS;
  }

 private:
  // Copies what the current message still holds, up to count bytes.
  DWORD take(unsigned char* bytes, DWORD count) {
    const auto n = static_cast<DWORD>(std::min<std::size_t>(count, message_.size() - taken_));
    if (n) std::memcpy(bytes, message_.data() + taken_, n);
    taken_ += n;
    return n;
  }

  // The next whole message from the serving process, an empty one included; false when
  // it has closed its end, or with MSG_DONTWAIT when none waits. The socket passes
  // credentials with every message, so an empty message carries them and the end of the
  // connection does not.
  bool receiveMessage(int waitFlag) {
    ssize_t size;
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(ucred))];
    msghdr header{};
    do {
      header.msg_control = control;
      header.msg_controllen = sizeof control;
      size = ::recvmsg(fd_, &header, MSG_PEEK | MSG_TRUNC | waitFlag);
    } while (size < 0 && errno == EINTR);
    if (size < 0 || (size == 0 && header.msg_controllen == 0)) return false;
    message_.resize(static_cast<std::size_t>(size));
    taken_ = 0;
    return ::recv(fd_, message_.data(), message_.size(), 0) == size;
  }

  int fd_;
  DWORD access_;
  bool messageMode_ = false;
  std::vector<unsigned char> message_;
  std::size_t taken_ = 0;
};

using kr::win32::fail;

HANDLE failOpen(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

// The socket of a pipe path, or the error that the path itself gives.
DWORD socketOfPath(LPCWSTR path, DWORD notAPipe, std::string& socketPath) {
  if (!path) return ERROR_INVALID_PARAMETER;
  const auto pipe = parsePipePath(path);
  if (!pipe) return notAPipe;
  const auto destination = kr::machine::network::resolve(pipe->server);
  // A computer that no name leads to, or whose machine is off, has no network path.
  if (destination.reach == kr::machine::network::Reach::Unknown ||
      (destination.reach == kr::machine::network::Reach::Peer && !kr::machine::Machine::holdsMachine(destination.root)))
    return ERROR_BAD_NETPATH;
  socketPath = kr::machine::pipeSocketPath(destination.root, pipe->name);
  return ERROR_SUCCESS;
}

}  // namespace

extern "C" {

HANDLE WINAPI CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                          DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE) {
  try {
    std::string socketPath;
    if (const DWORD error = socketOfPath(fileName, ERROR_NOT_SUPPORTED, socketPath)) return failOpen(error);
    if (creationDisposition != OPEN_EXISTING) return failOpen(ERROR_NOT_SUPPORTED);
    if (auto code = createFileFault.take()) return failOpen(static_cast<DWORD>(*code));
    Socket socket;
    const PipeHelloKind kind =
        kr::machine::refusalPublished(socketPath) ? PipeHelloKind::Open : PipeHelloKind::OpenUnanswered;
    const DWORD status = reachPipe(socketPath, {kind, levelAllowed(flagsAndAttributes)}, socket);
    if (status != ERROR_SUCCESS) return failOpen(status);
    return kr::win32::insertHandle(std::make_shared<PipeClient>(socket.release(), desiredAccess));
  } catch (const std::bad_alloc&) {
    return failOpen(ERROR_NOT_ENOUGH_MEMORY);
  }
}

BOOL WINAPI WaitNamedPipeW(LPCWSTR namedPipeName, DWORD timeout) {
  std::string socketPath;
  if (const DWORD error = socketOfPath(namedPipeName, ERROR_BAD_PATHNAME, socketPath)) return fail(error);
  if (auto code = waitFault.take()) return fail(static_cast<DWORD>(*code));
  const std::uint64_t limit = timeout == NMPWAIT_USE_DEFAULT_WAIT ? kDefaultWaitMs : timeout;
  const std::uint64_t start = kr::machine::uptimeMilliseconds();
  for (;;) {
    Socket socket;
    const DWORD status = reachPipe(socketPath, {PipeHelloKind::WaitProbe, ImpersonationLevel::Anonymous}, socket);
    // An instance that refuses this client is still free: the open tells the refusal.
    if (status == ERROR_SUCCESS || status == ERROR_ACCESS_DENIED) return TRUE;
    if (status != ERROR_PIPE_BUSY) return fail(status);
    const std::uint64_t waited = kr::machine::uptimeMilliseconds() - start;
    if (timeout != NMPWAIT_WAIT_FOREVER && waited >= limit) return fail(ERROR_SEM_TIMEOUT);
    const std::uint64_t left = timeout == NMPWAIT_WAIT_FOREVER ? kWaitPollMs : limit - waited;
    kr::machine::sleepMilliseconds(static_cast<std::uint32_t>(std::min<std::uint64_t>(kWaitPollMs, left)));
  }
}

BOOL WINAPI SetNamedPipeHandleState(HANDLE namedPipe, LPDWORD mode, LPDWORD maxCollectionCount,
                                    LPDWORD collectDataTimeout) {
  const auto pipe = kr::win32::findHandleOf<PipeClient>(namedPipe);
  if (!pipe) return fail(ERROR_INVALID_HANDLE);
  if (auto code = handleStateFault.take()) return fail(static_cast<DWORD>(*code));
  if (!pipe->canWrite()) return fail(ERROR_ACCESS_DENIED);
  if (maxCollectionCount || collectDataTimeout) return fail(ERROR_INVALID_PARAMETER);
  if (!mode) return TRUE;
  if (*mode & ~(PIPE_READMODE_MESSAGE | PIPE_NOWAIT)) return fail(ERROR_INVALID_PARAMETER);
  // Non-blocking pipes are not served here.
  if (*mode & PIPE_NOWAIT) return fail(ERROR_NOT_SUPPORTED);
  pipe->setMessageMode(*mode & PIPE_READMODE_MESSAGE);
  return TRUE;
}

}  // extern "C"
