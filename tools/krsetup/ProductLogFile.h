// Where the custom-action library writes its log file on the current machine.
#pragma once

#include <string>

namespace krsetup {

struct ProductLogFile {
  std::string windowsPath;
  std::string hostPath;
};

// As the library finds it: the product key's "LogLocation", else the folder "Logs" beside
// the host executable; the bare file name in the current directory when that folder
// neither exists nor can be created.
ProductLogFile productLogFile();

// "C:\...\KRLogging.log (/host/path/...)", the form in which the host shows it.
std::string describeProductLogFile();

}  // namespace krsetup
