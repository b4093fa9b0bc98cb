// Where the log file lies: the product key's "LogLocation", else the folder "Logs"
// beside the host executable.
#pragma once

#include <string>

inline constexpr const char16_t* kLogFileName = u"KRLogging.log";

// The folder of the host process's executable, without the closing '\'; empty when its
// path has no '\'.
std::u16string GetModuleDirectory();
// The log folder, ending with '\': "LogLocation" of the product key, else "Logs" beside
// the host executable.
std::u16string GetLogLocation();
// The log file's path, after creating the log folder's last level when it is absent; the
// bare file name (in the current directory) when the folder cannot be created.
std::u16string GetLogFilePath();

// The folder GetLogLocation gives in a process for which underWow64 answers the WOW64
// question, found without creating the product key: for a viewer that shows where the log
// goes and changes nothing.
std::u16string FindLogLocation(bool underWow64);
