// Wipes memory that held a secret (a password, its UTF-16 copies) when the scope ends,
// so that the secret does not outlive its use in freed memory.
#pragma once

#include <cstddef>

class WipeOnExit {
 public:
  WipeOnExit(void* data, std::size_t size) : data_(data), size_(size) {}
  ~WipeOnExit();
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  void* data_;
  std::size_t size_;
};
