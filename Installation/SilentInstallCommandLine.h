// The command line of a silent installation as a batch file carries it: the setup
// program and the switches that ValidateSilentInstall reads back.
#pragma once

#include <string>

// The choices of an installation, each with the property it came from.
struct SilentInstallChoices {
  std::u16string setupPath;  // AI_SETUPEXEPATH
  bool printClient = false;
  bool tracking = false;
  bool adminConsole = false;
  std::u16string server;   // KR_DATABASE_SERVER
  std::u16string catalog;  // KR_DATABASE_CATALOG
  bool sqlLogin = false;   // KR_REMOTE_DB_AUTH_TYPE is 2
  std::u16string account;  // KR_USER or KR_SERVICE_ACCOUNT
  std::u16string encryptedPassword;
};

struct SilentInstallCommandLine {
  std::u16string text;
  // The property whose value a batch file cannot carry unchanged (a '"', CR, LF or NUL);
  // null when the text was built.
  const char16_t* refusedProperty = nullptr;
};

// A value written between double quotes so that cmd.exe passes it on unchanged ('%' as
// "%%"); false when it holds a character that no quoting carries safely.
bool AppendBatchQuoted(std::u16string_view value, std::u16string& text);

// The setup program's file name (after the last '\' of its path, quoted; nothing when
// the path holds no '\'), " /exenoui /qn", then the switches of the features chosen, the
// database when the tracking service or the console is chosen, and the credentials when
// the tracking service is.
SilentInstallCommandLine BuildSilentInstallCommandLine(const SilentInstallChoices& choices);
