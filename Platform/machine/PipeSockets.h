// Where a machine's named pipes live and how their two ends meet: each pipe is a
// listening sequenced-packet socket (message mode) in the machine's folder "pipes/".
// A client opens it by sending a hello (the kind of open, and the impersonation level it
// allows). While the serving process refuses opens (busy or access denied) it says so in
// a notice file beside the socket; a client that finds the notice asks, and the serving
// process answers with one status word (0, ERROR_PIPE_BUSY or ERROR_ACCESS_DENIED) before
// any message of the pipe itself. Without the notice the open needs no answer, so a free
// pipe opens without a round trip. A serving process only ever withdraws a refusal it has
// published after it started, so a client that found no notice is let in.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <cstdint>
#include <optional>
#include <string>

#include "win32/Types.h"

namespace kr::machine {

enum class PipeHelloKind : std::uint32_t {
  Open = 1,            // asks whether it may open, and waits for the answer
  WaitProbe = 2,       // asks whether an instance is free, and goes
  OpenUnanswered = 3,  // opens a pipe that refuses nobody
};

// What the client lets the serving process do with its identity.
enum class ImpersonationLevel : std::uint32_t { Anonymous = 0, Identification = 1, Impersonation = 2, Delegation = 3 };

struct PipeHello {
  PipeHelloKind kind;
  ImpersonationLevel level;
};

KRAPI const char* impersonationLevelName(ImpersonationLevel level);

// The socket file of the pipe NAME (case-insensitive, as pipe names are) in a machine folder.
KRAPI std::string pipeSocketPath(const std::string& machineRoot, const std::string& pipeNameUtf8);

// The notice file of a pipe that refuses opens, beside its socket file.
KRAPI std::string refusalNoticePath(const std::string& socketPath);
// Whether the pipe's serving process refuses opens at the moment.
KRAPI bool refusalPublished(const std::string& socketPath);

// A Unix socket address for path; a path too long for sun_path is reached through a
// descriptor of its folder, which *folderFd then holds (the caller closes it).
KRAPI bool socketAddressFor(const std::string& path, sockaddr_un& address, int* folderFd);

// Each is one whole message; a receive gives nothing when the peer has gone or sent
// something else.
KRAPI bool sendHello(int fd, const PipeHello& hello);
KRAPI std::optional<PipeHello> receiveHello(int fd);
KRAPI bool sendStatus(int fd, std::uint32_t status);
KRAPI std::optional<std::uint32_t> receiveStatus(int fd);

// Whether one message of the pipe's socket kind carries these bytes whole: the socket
// refuses a message longer than its send buffer.
KRAPI bool fitsOneMessage(const std::string& bytes);

}  // namespace kr::machine
