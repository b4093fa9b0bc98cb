/*
 * Turns pipe names into socket paths and carries the small fixed-size messages with which client
 * and server meet. Both ends compute the path from the same machine folder and pipe name, so the
 * naming rules must be identical on both sides. Hellos and status words travel as raw memory, one
 * packet each, through a shared pair of templates that accept a packet only when its size is
 * exactly right.
 */
#include "machine/PipeSockets.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace kr::machine {

namespace {

bool keptAsIs(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

// File names stay short enough for a socket address; longer ones are named by a hash.
constexpr std::size_t kLongestFileName = 64;

// Lower-cases ASCII letters and escapes the rest, so "SQL\Query" becomes "sql%5Cquery". A slash is
// escaped too, which keeps the result a single file name, and so is "%", which keeps different
// names apart.
std::string fileNameOf(const std::string& pipeName) {
  std::string name;
  for (const char ch : pipeName) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    // A leading point is escaped too, so that no name is "." or "..".
    if (keptAsIs(c) && !(c == '.' && name.empty())) {
      name += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      name += escaped;
    }
  }
  if (name.size() <= kLongestFileName) return name;
  // Hashes the escaped name with arithmetic that wraps at 64 bits. The result is "~" and 16 hex
  // digits; as "~" is escaped in ordinary names, a hashed name cannot equal one of those.
  std::uint64_t hash = 1469598103934665603ULL;
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  char hashed[24];
  std::snprintf(hashed, sizeof hashed, "~%016llx", static_cast<unsigned long long>(hash));
  return hashed;
}

}  // namespace

const char* impersonationLevelName(ImpersonationLevel level) {
  switch (level) {
    case ImpersonationLevel::Anonymous:
      return "anonymous";
    case ImpersonationLevel::Identification:
      return "identification";
    case ImpersonationLevel::Impersonation:
      return "impersonation";
    case ImpersonationLevel::Delegation:
      return "delegation";
  }
  return "unknown";
}

std::string pipeSocketPath(const std::string& machineRoot, const std::string& pipeNameUtf8) {
  return (std::filesystem::path(machineRoot) / "pipes" / fileNameOf(pipeNameUtf8)).string();
}

std::string refusalNoticePath(const std::string& socketPath) { return socketPath + ".refusing"; }

bool refusalPublished(const std::string& socketPath) {
  return ::access(refusalNoticePath(socketPath).c_str(), F_OK) == 0;
}

bool socketAddressFor(const std::string& path, sockaddr_un& address, int* folderFd) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  *folderFd = -1;
  std::string reachable = path;
  // The comparison leaves room for the terminating zero. With names from fileNameOf() the detour
  // is short: 14 characters of "/proc/self/fd/", at most 10 digits, a slash and at most 64
  // characters make 89, within the 108 bytes Linux gives sun_path.
  if (path.size() >= sizeof address.sun_path) {
    const std::filesystem::path whole(path);
    *folderFd = ::open(whole.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (*folderFd < 0) return false;
    reachable = "/proc/self/fd/" + std::to_string(*folderFd) + "/" + whole.filename().string();
  }
  std::memcpy(address.sun_path, reachable.c_str(), reachable.size());
  return true;
}

namespace {

template <class T>
bool sendWhole(int fd, const T& value) {
  return ::send(fd, &value, sizeof value, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof value);
}

template <class T>
std::optional<T> receiveWhole(int fd) {
  T value{};
  ssize_t n;
  // MSG_TRUNC reports the packet's real length even beyond the buffer, so an overlong packet fails
  // the size check instead of passing as a cut one.
  do n = ::recv(fd, &value, sizeof value, MSG_TRUNC);
  while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(sizeof value)) return std::nullopt;
  return value;
}

}  // namespace

bool sendHello(int fd, const PipeHello& hello) { return sendWhole(fd, hello); }

std::optional<PipeHello> receiveHello(int fd) {
  auto hello = receiveWhole<PipeHello>(fd);
  // The enums arrive as raw numbers from the peer, so both are checked before other code switches
  // on them.
  if (!hello ||
      (hello->kind != PipeHelloKind::Open && hello->kind != PipeHelloKind::WaitProbe &&
       hello->kind != PipeHelloKind::OpenUnanswered) ||
      static_cast<std::uint32_t>(hello->level) > 3)
    return std::nullopt;
  return hello;
}

bool sendStatus(int fd, std::uint32_t status) { return sendWhole(fd, status); }

std::optional<std::uint32_t> receiveStatus(int fd) { return receiveWhole<std::uint32_t>(fd); }

bool fitsOneMessage(const std::string& bytes) {
  int pair[2];
  // Tries the bytes on a throwaway pair with default buffers. Nobody reads the other end, hence
  // MSG_DONTWAIT; a pair that cannot be made also gives false.
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
  const bool fits =
      ::send(pair[0], bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  ::close(pair[0]);
  ::close(pair[1]);
  return fits;
}

}  // namespace kr::machine
