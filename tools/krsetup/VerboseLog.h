// An installer-style verbose log of one run (msiexec /l*v).
#pragma once

#include <fstream>
#include <string>

namespace krsetup {

class VerboseLog {
 public:
  // Opens path for writing; an empty path logs nothing.
  explicit VerboseLog(const std::string& path);
  void actionStart(const std::string& action);
  void actionEnd(const std::string& action, unsigned result);
  void propertyChange(const std::string& name, const std::string& oldValue, const std::string& newValue);
  void line(const std::string& text);
  // The session's properties as they stand at the end, then the closing line.
  void finalProperty(const std::string& name, const std::string& value);
  void stop();

 private:
  std::string stamp() const;
  std::ofstream out_;
};

}  // namespace krsetup
