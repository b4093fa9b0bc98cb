/*
 * Runs krsetup pipe serve as a child process whose output goes to a log file in the object's own
 * folder. The constructor returns only after "serving" appears in that log; waitForOutput polls
 * the same file. stop() ends the child and waits for it.
 */
#include "support/ServedPipe.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/BuiltPrograms.h"

namespace kr::test {

ServedPipe::ServedPipe(const std::filesystem::path& machineRoot, const std::vector<std::string>& options) {
  std::vector<std::string> args{(builtProgramFolder() / "krsetup").string(), "pipe", "serve", "--machine",
                                machineRoot.string()};
  args.insert(args.end(), options.begin(), options.end());
  // These pointers lead into the strings of args, which must not change from here on. execv needs
  // the null at the end.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string log = (folder_.path() / "serve.log").string();
  child_ = fork();
  if (child_ < 0) throw std::runtime_error("cannot start krsetup pipe serve");
  if (child_ == 0) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit leaves without running the exit handlers copied from
    // the test program, and the parent then finds the child ended.
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (output().find("serving") == std::string::npos) {
    int status = 0;
    // With WNOHANG this returns the child's id only once it has ended, so a failed start is
    // reported at once and not after 20 seconds.
    if (waitpid(child_, &status, WNOHANG) == child_) {
      child_ = -1;
      throw std::runtime_error("krsetup pipe serve stopped: " + output());
    }
    if (std::chrono::steady_clock::now() > deadline) {
      // The destructor does not run for an object whose constructor throws, so the child has to be
      // stopped here.
      stop();
      throw std::runtime_error("krsetup pipe serve did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool ServedPipe::waitForOutput(const std::string& text) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (output().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void ServedPipe::stop() {
  // Lets the destructor follow an explicit stop() without signalling a process id that is no
  // longer ours.
  if (child_ < 0) return;
  kill(child_, SIGTERM);
  int status = 0;
  waitpid(child_, &status, 0);
  child_ = -1;
}

ServedPipe::~ServedPipe() { stop(); }

// Reads the whole log afresh at each call; before the child has created it, the text is empty.
std::string ServedPipe::output() const {
  std::ifstream in(folder_.path() / "serve.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace kr::test
