// Secrets typed by a person or piped in: read from standard input, never from the
// command line, and wiped from memory when they go.
#pragma once

#include <string>

namespace krsetup {

class Secret {
 public:
  Secret() = default;
  ~Secret() { wipe(); }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  std::string& text() { return text_; }
  void wipe();

 private:
  std::string text_;
};

// Reads one line of standard input into secret, without echo and after the prompt when
// it is a terminal; false when the input has ended.
bool readSecretLine(const std::string& prompt, Secret& secret);

}  // namespace krsetup
