#include "SecretInput.h"

#include <openssl/crypto.h>
#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace krsetup {

void Secret::wipe() { OPENSSL_cleanse(text_.data(), text_.size()); }

bool readSecretLine(const std::string& prompt, Secret& secret) {
  const bool terminal = isatty(STDIN_FILENO);
  termios saved{};
  if (terminal) {
    // Echo goes off before the prompt shows, and without flushing the input, so that an
    // answer typed as soon as the prompt appears is neither echoed nor thrown away.
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    std::cerr << prompt << std::flush;
  }
  const bool read = static_cast<bool>(std::getline(std::cin, secret.text()));
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::cerr << "\n";
  }
  if (!secret.text().empty() && secret.text().back() == '\r') secret.text().pop_back();
  return read;
}

}  // namespace krsetup
