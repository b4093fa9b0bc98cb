// One status exchange over the administration pipe (open, message mode, request, reply,
// close) beside a bare round trip of the same bytes over the same kind of socket, both
// answered by a thread of this process; and the parsing of a version number.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "machine/PipeServer.h"
#include "support/TemporaryMachine.h"
#include "system/AdminPipe.h"
#include "system/VersionNumber.h"

namespace {

// Times a request and its reply between this thread and a server thread, first through
// CallAdminPipe and then with plain socket calls. Each server handles one client at a time and
// gives it at most one reply, so every iteration has to open a new connection. The servers start
// before the timed loop and are stopped by their destructors. Parsing a version number is timed
// separately and needs no server.
constexpr const char16_t* kRequest = u"<ServiceCall Type=\"Status\"/>";
constexpr const char16_t* kReply =
    u"<ServiceStatus><DatabaseServer>SRV1\\KRV</DatabaseServer><DatabaseCatalog>Tallyvane</DatabaseCatalog>"
    u"<HasConnectivity>1</HasConnectivity><Version>9.6.84.4680</Version><ServiceLogon>CORP\\svc</ServiceLogon>"
    u"</ServiceStatus>";

// Counts the terminating null as part of the message: kRequest has 28 characters, so the result is
// (28 + 1) * 2 = 58 bytes.
std::string bytesOf(const char16_t* text) {
  const std::u16string wide(text);
  return std::string(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * sizeof(char16_t));
}

// The administration pipe of the machine, answered by a thread as the tracking service.
class ServingThread {
 public:
  explicit ServingThread(const std::string& root)
      : server_(root, "KRVIpcAdminApi"), reply_(bytesOf(kReply)), thread_([this] {
          while (!stop_) {
            // When no client is returned the loop goes round to test stop_ again, which is what
            // lets the thread end.
            auto client = server_.accept(20);
            if (!client) continue;
            client->answer(0);
            if (client->receive()) client->send(reply_.data(), reply_.size());
          }
        }) {}
  ~ServingThread() {
    // Must be set before the join, which would otherwise wait for a loop that never ends.
    stop_ = true;
    thread_.join();
  }

 private:
  kr::machine::PipeServer server_;
  std::string reply_;
  std::atomic<bool> stop_{false};
  // Declared last so that the server, the reply and the stop flag are all constructed before the
  // thread starts using them, since members are initialised in order of declaration.
  std::thread thread_;
};

void BM_StatusExchangeOverThePipe(benchmark::State& state) {
  TemporaryMachine machine;
  ServingThread serving(machine.root());
  const std::u16string request = kRequest;
  std::u16string reply;
  for (auto _ : state) {
    if (CallAdminPipe(u".", request, reply) != 0) throw std::runtime_error("the exchange failed");
    benchmark::DoNotOptimize(reply.data());
  }
}
BENCHMARK(BM_StatusExchangeOverThePipe);

// A listening sequenced-packet socket that answers each request with the reply bytes.
class BareServer {
 public:
  explicit BareServer(const std::string& path) : reply_(bytesOf(kReply)) {
    address_.sun_family = AF_UNIX;
    // Copies at most one byte less than the array holds. As address_ starts zeroed, the path stays
    // null-terminated.
    std::strncpy(address_.sun_path, path.c_str(), sizeof address_.sun_path - 1);
    // A sequenced-packet socket keeps message boundaries, so one recv takes one whole message and
    // no length prefix is needed.
    fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address_), sizeof address_) != 0 || ::listen(fd_, 64) != 0)
      throw std::runtime_error("cannot listen on " + path);
    // Started only once the socket listens, since the thread accepts on fd_ at once and a client
    // may connect as soon as the constructor returns.
    thread_ = std::thread([this] {
      char request[4096];
      for (;;) {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        if (::recv(client, request, sizeof request, 0) > 0) ::send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
        ::close(client);
      }
    });
  }
  // The shutdown makes a blocked accept fail, which ends the thread. The descriptor is closed
  // after the join, so the thread never calls accept on a closed or reused number.
  ~BareServer() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  const sockaddr_un& address() const { return address_; }

 private:
  sockaddr_un address_{};
  int fd_ = -1;
  std::string reply_;
  std::thread thread_;
};

void BM_BareRoundTripOverTheSameSocketKind(benchmark::State& state) {
  TemporaryMachine machine;
  // Declared after the machine and so destroyed before it: the thread has ended by the time the
  // folder holding the socket is removed.
  BareServer server(machine.root() + "/bare");
  const std::string request = bytesOf(kRequest);
  char reply[4096];
  for (auto _ : state) {
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&server.address()), sizeof server.address()) != 0)
      throw std::runtime_error("cannot connect");
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    benchmark::DoNotOptimize(::recv(fd, reply, sizeof reply, 0));
    ::close(fd);
  }
}
BENCHMARK(BM_BareRoundTripOverTheSameSocketKind);

void BM_VersionNumberParse(benchmark::State& state) {
  const std::u16string text = u"9.6.84.4680";
  CVersionNumber version;
  for (auto _ : state) {
    benchmark::DoNotOptimize(version.Parse(text));
    benchmark::DoNotOptimize(version);
  }
}
BENCHMARK(BM_VersionNumberParse);

}  // namespace
