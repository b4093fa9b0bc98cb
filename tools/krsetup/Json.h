// A minimal streaming JSON writer for the host's machine-readable output.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace krsetup {

class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& out) : out_(out) {}
  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  void key(const std::string& name);
  void value(const std::string& text);
  void value(long long number);
  void value(bool flag);
  template <typename T>
  void field(const std::string& name, const T& v) {
    key(name);
    value(v);
  }
  // Without this overload a literal would pick value(bool), since pointer to bool is a standard
  // conversion and beats the one to std::string.
  void field(const std::string& name, const char* text) { field(name, std::string(text)); }

 private:
  void separate();
  static std::string escape(const std::string& text);
  std::ostream& out_;
  // One entry per open container, innermost last; true until something is written in it.
  std::vector<bool> first_;
  bool afterKey_ = false;
};

}  // namespace krsetup
