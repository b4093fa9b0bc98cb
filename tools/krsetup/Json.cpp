/*
 * Streams JSON and places the commas itself. Keys, values and opening brackets first go through
 * separate(), which reads a stack with one flag per open container and a flag left by the last
 * key. Callers must close each container they open, with the matching call.
 */
#include "Json.h"

#include <cstdio>

namespace krsetup {

void JsonWriter::separate() {
  // The key has already written any comma needed, so its value takes none.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ << ",";
    first_.back() = false;
  }
}

void JsonWriter::beginObject() {
  separate();
  out_ << "{";
  first_.push_back(true);
}

void JsonWriter::endObject() {
  first_.pop_back();
  out_ << "}";
}

void JsonWriter::beginArray() {
  separate();
  out_ << "[";
  first_.push_back(true);
}

void JsonWriter::endArray() {
  first_.pop_back();
  out_ << "]";
}

void JsonWriter::key(const std::string& name) {
  separate();
  out_ << escape(name) << ":";
  afterKey_ = true;
}

void JsonWriter::value(const std::string& text) {
  separate();
  out_ << escape(text);
}

void JsonWriter::value(long long number) {
  separate();
  out_ << number;
}

void JsonWriter::value(bool flag) {
  separate();
  out_ << (flag ? "true" : "false");
}

std::string JsonWriter::escape(const std::string& text) {
  std::string out = "\"";
  // Unsigned, so that UTF-8 bytes from 0x80 up do not count as control characters and pass through
  // unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace krsetup
