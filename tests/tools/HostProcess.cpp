/*
 * Starts krsetup as a child process, either on three pipes or on a pseudo-terminal, and gathers
 * what it writes and how it ends. The HostTest constructor sets HOME and KR_MACHINE and then runs
 * `machine init`, so the test body starts with a machine in place. Both ways of starting build the
 * child's environment afresh from environment_, so a test can change that map between runs. On
 * pipes one call does the whole exchange; on a terminal the test alternates waitFor and type, then
 * calls finish.
 */
#include "HostProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "support/BuiltPrograms.h"

extern char** environ;

namespace kr::test {

namespace {

std::filesystem::path hostProgram() { return builtProgramFolder() / "krsetup"; }

std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& changes) {
  std::map<std::string, std::string> all;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const auto eq = text.find('=');
    if (eq != std::string::npos) all[text.substr(0, eq)] = text.substr(eq + 1);
  }
  // Values from the shell that runs the tests must not reach the child. They go before the changes
  // are applied, so a test can still set them itself.
  all.erase("XDG_DATA_HOME");
  all.erase("KR_LIBRARY");
  for (const auto& [name, value] : changes) {
    if (value.empty())
      all.erase(name);
    else
      all[name] = value;
  }
  std::vector<std::string> list;
  for (const auto& [name, value] : all) list.push_back(name + "=" + value);
  return list;
}

// The pointers lead into texts, which must stay alive and unchanged until execve. The closing null
// marks the end of the list for execve.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> list;
  for (auto& text : texts) list.push_back(text.data());
  list.push_back(nullptr);
  return list;
}

// Feeds input and drains both output pipes together, so that neither side blocks.
void exchange(int in, int out, int err, const std::string& input, HostResult& result) {
  std::size_t written = 0;
  // With nothing to send, closing at once lets the child read end of file instead of waiting.
  if (input.empty()) close(in), in = -1;
  while (out >= 0 || err >= 0) {
    // poll skips negative descriptors and reports no events for them, so a closed pipe can keep
    // its place here.
    pollfd fds[3] = {{out, POLLIN, 0}, {err, POLLIN, 0}, {in, POLLOUT, 0}};
    if (poll(fds, 3, 30000) <= 0) throw std::runtime_error("krsetup did not finish within 30 s");
    for (int i = 0; i < 2; ++i) {
      if (!fds[i].revents) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        (i == 0 ? out : err) = -1;
      }
    }
    if (in >= 0 && fds[2].revents) {
      const ssize_t n = write(in, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // A write fails when the child has closed its input; the rest is then dropped while the
      // output is still read.
      if (n <= 0 || written == input.size()) close(in), in = -1;
    }
  }
  if (in >= 0) close(in);
}

std::vector<std::string> hostArguments(const std::vector<std::string>& args) {
  std::vector<std::string> argv{hostProgram().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace

TerminalHost::TerminalHost(std::vector<std::string> argv, std::vector<std::string> environment) {
  terminal_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal_ < 0 || grantpt(terminal_) || unlockpt(terminal_)) throw std::runtime_error("cannot open a terminal");
  const std::string side = ptsname(terminal_);
  auto argvPointers = pointers(argv);
  auto envPointers = pointers(environment);
  child_ = fork();
  if (child_ < 0) throw std::runtime_error("cannot start krsetup");
  if (child_ == 0) {
    // A new session has no controlling terminal, so the terminal opened next can become the
    // child's.
    setsid();
    const int tty = open(side.c_str(), O_RDWR);
    if (tty < 0) _exit(126);
    dup2(tty, 0);
    dup2(tty, 1);
    dup2(tty, 2);
    execve(argvPointers[0], argvPointers.data(), envPointers.data());
    // Reached only when execve fails; the test then sees 127 as the exit status.
    _exit(127);
  }
}

TerminalHost::~TerminalHost() {
  // finish() sets child_ to -1 after reaping, so a process number that may since be in use again
  // is not signalled.
  if (child_ > 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  if (terminal_ >= 0) close(terminal_);
}

bool TerminalHost::readMore() {
  pollfd fd{terminal_, POLLIN, 0};
  if (poll(&fd, 1, 30000) <= 0) return false;
  char buffer[4096];
  const ssize_t n = read(terminal_, buffer, sizeof buffer);
  // Once the program has ended the terminal reads as an error.
  if (n <= 0) return false;
  screen_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

bool TerminalHost::waitFor(const std::string& text) {
  while (true) {
    // The search covers all unread text, not just the last read, so a prompt that arrives in two
    // pieces is still found.
    const auto found = screen_.find(text, seen_);
    if (found != std::string::npos) {
      seen_ = found + text.size();
      return true;
    }
    if (!readMore()) return false;
  }
}

void TerminalHost::type(const std::string& line) {
  const std::string keys = line + "\n";
  if (write(terminal_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    throw std::runtime_error("cannot type on the terminal");
}

int TerminalHost::finish() {
  while (readMore()) {
  }
  // A program still waiting for input once its output has gone quiet would hang the test.
  int status = 0;
  // 3000 waits of 10 ms make the 30 s limit.
  for (int waited = 0; waitpid(child_, &status, WNOHANG) == 0; ++waited) {
    if (waited == 3000) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
      child_ = -1;
      return -1;
    }
    usleep(10000);
  }
  child_ = -1;
  // A death by signal is given as a shell gives it: SIGKILL, number 9, becomes 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

HostTest::HostTest() : machineRoot_(folder_.path() / "machine") {
  // A child that exits before reading its input must not end the test.
  signal(SIGPIPE, SIG_IGN);
  environment_["HOME"] = folder_.path().string();
  environment_["KR_MACHINE"] = machineRoot_.string();
  const auto created = krsetup({"machine", "init", machineRoot_.string()});
  if (created.status != 0) throw std::runtime_error("machine init failed: " + created.err);
}

std::unique_ptr<TerminalHost> HostTest::krsetupOnTerminal(const std::vector<std::string>& args) {
  return std::make_unique<TerminalHost>(hostArguments(args), childEnvironment(environment_));
}

HostResult HostTest::krsetup(const std::vector<std::string>& args, const std::string& input) {
  auto argv = hostArguments(args);
  auto env = childEnvironment(environment_);
  auto argvPointers = pointers(argv);
  auto envPointers = pointers(env);

  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
    throw std::runtime_error("cannot make pipes");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("cannot start krsetup");
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execve(argvPointers[0], argvPointers.data(), envPointers.data());
    _exit(127);
  }
  // The parent must drop its copies of the child's ends: while out[1] or err[1] stayed open here,
  // the reads in exchange would not see end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  HostResult result;
  // Comes before waitpid, because a child blocked on a full output pipe would not end.
  exchange(in[1], out[0], err[0], input, result);
  int status = 0;
  waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

void HostTest::setComputerName(const std::string& name) {
  const auto result = krsetup({"reg", "add", "HKLM\\SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                               "/v", "ComputerName", "/d", name, "/f"});
  ASSERT_EQ(result.status, 0) << result.err;
}

}  // namespace kr::test
