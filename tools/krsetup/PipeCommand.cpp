// krsetup pipe serve: plays the tracking service's side of a machine's administration
// pipe until stopped, answering each status request with the reply the user gives, and
// producing busy instances, refused opens and over-long replies for testing.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "Command.h"
#include "TrackingServiceReply.h"
#include "crt/Utf.h"
#include "machine/Machine.h"
#include "machine/PipeServer.h"
#include "machine/PipeSockets.h"
#include "win32/NamedPipe.h"
#include "win32/SystemInfo.h"

namespace krsetup {

namespace {

constexpr const char* kAdminPipe = "KRVIpcAdminApi";
// Negative, so it counts as busy in serveOne but is never decremented there and never runs out.
constexpr std::int64_t kBusyForever = -1;

// The type that a signal handler may portably write. The handler only sets it, and the loop in
// serve() reads it.
volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

// What the command line asked for. reply is optional so that an empty --reply text still counts as
// given, whereas an empty replyFile or recordFile means that the option was not used.
struct ServeOptions {
  std::string machine;
  std::string pipeName = kAdminPipe;
  StatusValues status;
  std::optional<std::string> reply;
  std::string replyFile;
  std::size_t length = 0;
  bool terminatingZero = true;
  std::int64_t busy = 0;
  bool deny = false;
  std::string recordFile;
};

// Reads a count from 0 to 100000000, or kBusyForever for "forever" where the option allows it;
// anything else is a UsageError that names the option.
std::int64_t parseCount(const std::string& text, const char* option, bool foreverAllowed) {
  if (foreverAllowed && text == "forever") return kBusyForever;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  // *end catches trailing text, as in "12x", but not empty text, where end already stands at the
  // terminator; hence the separate test. A number too large for long long comes back as the
  // nearest limit and so fails the range test.
  if (text.empty() || *end || value < 0 || value > 100000000)
    throw UsageError(std::string(option) + " '" + text + "' is not a whole number from 0 to 100000000" +
                     (foreverAllowed ? " or 'forever'" : ""));
  return value;
}

bool takeStatusValue(const Arguments& args, std::size_t& i, StatusValues& status) {
  std::string value;
  // Each option is paired with the field it fills, so a new status value needs one more row here.
  // Fields whose option is not given stay unset.
  const std::pair<const char*, std::optional<std::string>*> options[] = {
      {"--database-server", &status.databaseServer},
      {"--database-catalog", &status.databaseCatalog},
      {"--connectivity", &status.hasConnectivity},
      {"--version", &status.version},
      {"--logon", &status.serviceLogon},
  };
  for (const auto& [name, slot] : options) {
    if (!takeOption(args, i, name, value)) continue;
    *slot = value;
    return true;
  }
  return false;
}

ServeOptions parseServeOptions(const Arguments& args) {
  if (args.empty() || args[0] != "serve") throw UsageError("name what to do: serve");
  ServeOptions options;
  std::string value;
  for (std::size_t i = 1; i < args.size(); ++i) {
    // The calls stop at the first one that takes the argument. These options store their text
    // directly; those further down need a conversion or set a flag.
    if (takeOption(args, i, "--machine", options.machine) || takeOption(args, i, "--name", options.pipeName) ||
        takeOption(args, i, "--reply-file", options.replyFile) || takeOption(args, i, "--record", options.recordFile) ||
        takeStatusValue(args, i, options.status))
      continue;
    if (takeOption(args, i, "--reply", value)) {
      options.reply = value;
    } else if (takeOption(args, i, "--length", value)) {
      options.length = static_cast<std::size_t>(parseCount(value, "--length", false));
    } else if (takeOption(args, i, "--busy", value)) {
      options.busy = parseCount(value, "--busy", true);
    } else if (args[i] == "--no-zero") {
      options.terminatingZero = false;
    } else if (args[i] == "--deny") {
      options.deny = true;
    } else {
      throw UsageError("unknown argument " + args[i]);
    }
  }
  // Checked after the loop, so the order in which the two options are given makes no difference.
  if (options.reply && !options.replyFile.empty()) throw UsageError("give --reply or --reply-file, not both");
  if (options.pipeName.empty() || options.pipeName.size() > 256)
    throw UsageError("the pipe name has 1 to 256 characters");
  return options;
}

std::string replyText(const ServeOptions& options) {
  // The order of choice is the text given, then the file, then the status document built from the
  // single values.
  if (options.reply) return *options.reply;
  if (options.replyFile.empty()) return statusDocument(options.status);
  std::ifstream file(options.replyFile, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  // The test is on file, not on text: a failed open marks file, while copying an empty file marks
  // only text and so yields an empty reply.
  if (!file) throw std::runtime_error("cannot read the reply from " + options.replyFile);
  if (!kr::isValidUtf8(text.str())) throw std::runtime_error(options.replyFile + " does not hold UTF-8 text");
  return text.str();
}

void record(const std::string& file, const std::vector<unsigned char>& request) {
  if (file.empty()) return;
  // Truncating keeps just the latest request. A file that cannot be opened costs a message and no
  // exception, so the client still gets its reply.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(request.data()), static_cast<std::streamsize>(request.size()));
  if (!out) std::cerr << "krsetup pipe: cannot write the request to " << file << "\n";
}

// Handles one client from first answer to last. The order of the tests matters: busy answers come
// before all else, for waits and opens alike, then a wait is told that an instance is free, then
// opens may be denied, and what is left is a real exchange.
void serveOne(kr::machine::PipeServer& server, kr::machine::PipeServerConnection& client, const ServeOptions& options,
              const std::string& reply, std::int64_t& busyLeft) {
  const char* what = client.isWaitProbe() ? "a wait" : "an open";
  if (busyLeft != 0 && client.awaitsAnswer()) {
    // With --busy 2 the first client takes the count to 1 and the second to 0; both are told busy,
    // and the third gets past. The published refusal is withdrawn before that last busy answer
    // goes out, so a client that retries on it comes after the change. With --deny it stays, since
    // opens are still to be refused.
    if (busyLeft > 0 && --busyLeft == 0 && !options.deny) server.publishRefusal(false);
    client.answer(ERROR_PIPE_BUSY);
    std::cout << what << " found every instance busy" << std::endl;
    return;
  }
  // A wait asks only whether an instance is free, so it succeeds under --deny too and sends no
  // request.
  if (client.isWaitProbe()) {
    client.answer(ERROR_SUCCESS);
    return;
  }
  if (options.deny && client.awaitsAnswer()) {
    client.answer(ERROR_ACCESS_DENIED);
    std::cout << "refused an open: access denied" << std::endl;
    return;
  }
  // The open has to be let in before receive(), because the client sends its request only once its
  // open has succeeded.
  client.answer(ERROR_SUCCESS);
  const auto request = client.receive();
  if (!request) {
    std::cout << "a client closed the pipe without a request" << std::endl;
    return;
  }
  record(options.recordFile, *request);
  std::cout << "request of " << request->size() << " bytes from a client that allows "
            << kr::machine::impersonationLevelName(client.impersonationLevel());
  // The reply is UTF-16, two bytes to a code unit, so 200 bytes are reported as 100. This ends the
  // line begun above.
  if (client.send(reply.data(), reply.size()))
    std::cout << "; replied " << reply.size() / 2 << " code units" << std::endl;
  else
    std::cout << "; the reply could not be sent: " << std::strerror(errno) << std::endl;
}

// The machine's NetBIOS name, or "." when it has none.
std::string computerName() {
  WCHAR name[64];
  // In: the room in the buffer. Out, on success: the length without the terminating zero, which is
  // why it serves as the string's length below.
  DWORD size = 64;
  if (!GetComputerNameExW(ComputerNameNetBIOS, name, &size) || size == 0) return ".";
  return kr::toUtf8(std::u16string(name, size));
}

int serve(const ServeOptions& options) {
  openMachine(options.machine);
  // The pipe's socket lies in the machine folder.
  requireWritableMachine();
  // Built once, before the pipe exists, so an unreadable or over-long reply ends the command
  // before any client can connect, and every client is sent the same bytes.
  const std::string reply = replyMessage(replyText(options), options.length, options.terminatingZero);
  if (!kr::machine::fitsOneMessage(reply))
    throw std::runtime_error("the reply of " + std::to_string(reply.size() / 2) +
                             " code units is longer than one pipe message carries here");
  auto& machine = kr::machine::Machine::current();
  // The last argument publishes a refusal from the start when opens will be denied or told busy;
  // serveOne withdraws it when the busy count runs out.
  kr::machine::PipeServer server(machine.root(), options.pipeName, options.deny || options.busy != 0);
  // Zeroed flags leave out SA_RESTART, so a signal can interrupt a blocking call instead of having
  // it resumed.
  struct sigaction stop {};
  stop.sa_handler = requestStop;
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);
  // Writing to a client that has gone would otherwise end the process; ignored, it shows up as a
  // failed send that serveOne reports.
  std::signal(SIGPIPE, SIG_IGN);
  std::cout << "serving \\\\" << computerName() << "\\pipe\\" << options.pipeName << " of the machine in "
            << machine.root() << " (stop with Ctrl-C)" << std::endl;
  // Kept outside the loop because the count runs across clients, which are served one at a time.
  std::int64_t busyLeft = options.busy;
  while (!stopRequested) {
    if (auto client = server.accept(250)) serveOne(server, *client, options, reply, busyLeft);
  }
  std::cout << "stopped" << std::endl;
  return 0;
}

int pipeCommand(const Arguments& args) { return serve(parseServeOptions(args)); }

const CommandRegistration registration{{
    "pipe",
    "serve a machine's administration pipe as its tracking service",
    "pipe serve [--machine DIR] [--name NAME] [--database-server S] [--database-catalog C]\n"
    "       [--connectivity N] [--version V] [--logon ACCOUNT] [--reply TEXT | --reply-file FILE]\n"
    "       [--length N] [--no-zero] [--busy N|forever] [--deny] [--record FILE]\n\n"
    "Serves \\\\COMPUTER\\pipe\\NAME (default KRVIpcAdminApi) of the machine until stopped\n"
    "(Ctrl-C or SIGTERM), as the tracking service does: each open that is let in sends one\n"
    "request message and gets one reply message of UTF-16 text. The reply is the status\n"
    "document <ServiceStatus> with an element for each of --database-server,\n"
    "--database-catalog, --connectivity (HasConnectivity), --version and --logon\n"
    "(ServiceLogon) given, or the UTF-8 text of --reply or --reply-file as it stands.\n"
    "For testing: --length N pads the reply with blanks to N characters (an over-long\n"
    "reply; one message carries about 100000 at most, a longer reply is refused at the\n"
    "start); --no-zero sends it without a terminating zero; --busy N answers the first N\n"
    "opens and waits that every instance is busy (ERROR_PIPE_BUSY), --busy forever all\n"
    "of them; --deny refuses every open with access denied; --record FILE keeps the\n"
    "bytes of the last request in FILE. Each exchange is reported on one line, with the\n"
    "impersonation level the client allows.",
    pipeCommand,
}};

}  // namespace

}  // namespace krsetup
