#include "KRLogger/CrLfPatternFormatter.h"

void CrLfPatternFormatter::format(const Poco::Message& message, std::string& text) {
  Poco::PatternFormatter::format(message, text);
  text += '\r';
}
