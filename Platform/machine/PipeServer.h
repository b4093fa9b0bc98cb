// The serving end of a machine's named pipe, for a process that plays a service: it
// listens on the pipe's socket, tells each client whether it may open the pipe, and
// exchanges whole messages with the clients it lets in.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "machine/PipeSockets.h"

namespace kr::machine {

// One client that reached the pipe; closed with the object.
class KRAPI PipeServerConnection {
 public:
  PipeServerConnection(int fd, PipeHello hello) : fd_(fd), hello_(hello) {}
  ~PipeServerConnection();
  PipeServerConnection(PipeServerConnection&& other) noexcept;
  PipeServerConnection(const PipeServerConnection&) = delete;
  PipeServerConnection& operator=(const PipeServerConnection&) = delete;
  PipeServerConnection& operator=(PipeServerConnection&&) = delete;

  // A wait probe only asks whether an instance is free; it sends no message.
  bool isWaitProbe() const { return hello_.kind == PipeHelloKind::WaitProbe; }
  ImpersonationLevel impersonationLevel() const { return hello_.level; }

  // Whether the client waits for an answer: it found the refusal notice. A client that
  // did not is let in whatever is answered.
  bool awaitsAnswer() const { return hello_.kind != PipeHelloKind::OpenUnanswered; }
  // Answers the open: 0 lets the client in, ERROR_PIPE_BUSY or ERROR_ACCESS_DENIED refuse it.
  bool answer(std::uint32_t status);
  // The client's next message; nothing when the client has closed its end or sent
  // nothing for 5 seconds.
  std::optional<std::vector<unsigned char>> receive();
  bool send(const void* bytes, std::size_t count);

 private:
  int fd_;
  PipeHello hello_;
};

class KRAPI PipeServer {
 public:
  // Serves \\.\pipe\NAME of the machine in machineRoot, refusing opens from the start
  // when asked. Throws std::runtime_error when another process serves it already or the
  // socket cannot be made.
  PipeServer(const std::string& machineRoot, const std::string& pipeNameUtf8, bool refusing = false);
  ~PipeServer();
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;

  // The next client that said hello, waiting at most timeoutMs (-1: no limit); nothing
  // when none came in that time, the wait was interrupted by a signal, or the client
  // said no hello within 5 seconds.
  std::optional<PipeServerConnection> accept(int timeoutMs);

  // Publishes that opens are refused from now on, or withdraws that notice.
  void publishRefusal(bool refusing);

  const std::string& socketPath() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace kr::machine
