// POCO's pattern formatter with the Windows line end: each entry ends with CR, and the
// file channel's own LF completes the CR LF.
#pragma once

#include <Poco/PatternFormatter.h>

class CrLfPatternFormatter : public Poco::PatternFormatter {
 public:
  void format(const Poco::Message& message, std::string& text) override;
};
