// POCO's pattern formatter with the Windows line end: each entry ends with CR, and the
// file channel's own LF completes the CR LF. Local times are those of the entry's own
// moment under the process's zone rules (the machine's), not of the present.
#pragma once

#include <Poco/PatternFormatter.h>

class CrLfPatternFormatter : public Poco::PatternFormatter {
 public:
  void format(const Poco::Message& message, std::string& text) override;
};
