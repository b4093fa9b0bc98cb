/*
 * Listens on a pipe's socket file and hands out connections whose clients have already said hello.
 * The constructor claims the path, replacing a file that nobody answers on, then puts the refusal
 * notice in order and only then listens, so the first client to get through finds the right
 * notice. accept() takes a client and reads its hello before wrapping the descriptor, which the
 * connection object owns and closes from then on.
 */
#include "machine/PipeServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace kr::machine {

namespace {

constexpr time_t kClientPatienceSeconds = 5;

int newSocket() {
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(std::string("cannot make a pipe socket: ") + std::strerror(errno));
  return fd;
}

// Whether a process answers on the socket file at path.
bool someoneListens(const std::string& path) {
  sockaddr_un address;
  int folder = -1;
  if (!socketAddressFor(path, address, &folder)) return false;
  const int fd = newSocket();
  const bool listening = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  // The address may lead through this descriptor by way of /proc/self/fd, so it has to stay open
  // until connect has returned.
  if (folder >= 0) ::close(folder);
  return listening;
}

// Binds fd to path; false when the name is taken.
bool bindTo(int fd, const std::string& path) {
  sockaddr_un address;
  int folder = -1;
  if (!socketAddressFor(path, address, &folder))
    throw std::runtime_error("cannot reach the folder of " + path + ": " + std::strerror(errno));
  const int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // Saved at once, because closing the folder may overwrite errno.
  const int error = errno;
  if (folder >= 0) ::close(folder);
  if (rc == 0) return true;
  if (error == EADDRINUSE) return false;
  throw std::runtime_error("cannot serve the pipe at " + path + ": " + std::strerror(error));
}

}  // namespace

PipeServerConnection::~PipeServerConnection() {
  if (fd_ >= 0) ::close(fd_);
}

PipeServerConnection::PipeServerConnection(PipeServerConnection&& other) noexcept
    : fd_(other.fd_), hello_(other.hello_) {
  // The emptied object must not close the descriptor that the new one now owns.
  other.fd_ = -1;
}

// A client that does not wait gets no status word, since it would take the word for the pipe's
// first message; that case counts as success.
bool PipeServerConnection::answer(std::uint32_t status) { return !awaitsAnswer() || sendStatus(fd_, status); }

std::optional<std::vector<unsigned char>> PipeServerConnection::receive() {
  ssize_t size;
  // With MSG_PEEK and MSG_TRUNC the call returns the full length of the waiting message and leaves
  // it queued, so a 300-byte message gets a buffer of exactly 300 bytes. Reading into a shorter
  // buffer would lose the rest of the packet.
  do size = ::recv(fd_, nullptr, 0, MSG_PEEK | MSG_TRUNC);
  while (size < 0 && errno == EINTR);
  if (size <= 0) return std::nullopt;
  std::vector<unsigned char> message(static_cast<std::size_t>(size));
  if (::recv(fd_, message.data(), message.size(), 0) != size) return std::nullopt;
  return message;
}

bool PipeServerConnection::send(const void* bytes, std::size_t count) {
  // MSG_NOSIGNAL makes a vanished client a false result instead of a SIGPIPE, which by default
  // ends the process.
  return ::send(fd_, bytes, count, MSG_NOSIGNAL) == static_cast<ssize_t>(count);
}

PipeServer::PipeServer(const std::string& machineRoot, const std::string& pipeNameUtf8, bool refusing)
    : path_(pipeSocketPath(machineRoot, pipeNameUtf8)) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
  if (ec) throw std::runtime_error("cannot make the machine's pipe folder: " + ec.message());
  fd_ = newSocket();
  // No destructor runs for an object whose constructor throws, so the handler closes the socket
  // itself.
  try {
    if (!bindTo(fd_, path_)) {
      // A socket file that nobody answers on is left from a server that has gone.
      if (someoneListens(path_)) throw std::runtime_error("another process serves this pipe already");
      // Errors are ignored because a file that stays in place makes the second bindTo() report the
      // name as taken.
      std::filesystem::remove(path_, ec);
      std::filesystem::remove(refusalNoticePath(path_), ec);
      if (!bindTo(fd_, path_)) throw std::runtime_error("another process serves this pipe already");
    }
    publishRefusal(refusing);
    if (::listen(fd_, 64) != 0) throw std::runtime_error(std::string("cannot listen: ") + std::strerror(errno));
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

PipeServer::~PipeServer() {
  ::close(fd_);
  std::error_code ec;
  std::filesystem::remove(path_, ec);
  std::filesystem::remove(refusalNoticePath(path_), ec);
}

void PipeServer::publishRefusal(bool refusing) {
  const std::string notice = refusalNoticePath(path_);
  if (!refusing) {
    std::error_code ec;
    std::filesystem::remove(notice, ec);
    return;
  }
  // The file's existence is the whole message and nothing is written to it. Without O_EXCL,
  // publishing twice is harmless.
  const int fd = ::open(notice.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot publish the pipe's refusal: " + std::string(std::strerror(errno)));
  ::close(fd);
}

std::optional<PipeServerConnection> PipeServer::accept(int timeoutMs) {
  pollfd ready{fd_, POLLIN, 0};
  // timeoutMs limits only the wait for a connection; reading the hello can add the client patience
  // on top.
  if (::poll(&ready, 1, timeoutMs) <= 0) return std::nullopt;
  const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return std::nullopt;
  // A client that stays silent must not hold the serving process: its hello and its
  // messages are waited for a few seconds at most.
  const timeval patience{kClientPatienceSeconds, 0};
  ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  const auto hello = receiveHello(client);
  if (!hello) {
    ::close(client);
    return std::nullopt;
  }
  return PipeServerConnection(client, *hello);
}

}  // namespace kr::machine
