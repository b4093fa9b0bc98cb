/*
 * Turns the installation choices into one batch command line: the setup file name, the silent
 * switches, then features, database and credentials. Values taken from the choices go through the
 * batch quoting, and the first one refused ends the build with an empty text and the name of its
 * property.
 */
#include "SilentInstallCommandLine.h"

namespace {

// Appends name="value" behind a blank; false, with the text unchanged, when the value
// cannot be carried.
bool AppendSwitch(const char16_t* name, const std::u16string& value, std::u16string& text) {
  std::u16string field = u" ";
  field += name;
  field += u'=';
  if (!AppendBatchQuoted(value, field)) return false;
  text += field;
  return true;
}

// C:\Kits\Setup.exe gives Setup.exe, so the command names no folder; a path without a backslash
// gives an empty name.
std::u16string SetupFileName(const std::u16string& setupPath) {
  const std::size_t slash = setupPath.rfind(u'\\');
  return slash == std::u16string::npos ? std::u16string() : setupPath.substr(slash + 1);
}

}  // namespace

bool AppendBatchQuoted(std::u16string_view value, std::u16string& text) {
  // Built apart from text, so that a refusal halfway leaves the caller's text untouched.
  std::u16string quoted = u"\"";
  for (char16_t c : value) {
    if (c == u'"' || c == u'\r' || c == u'\n' || c == u'\0') return false;
    // A batch file reads %% as one percent sign, so 50%off is written as "50%%off".
    if (c == u'%') quoted += u'%';
    quoted += c;
  }
  text += quoted + u'"';
  return true;
}

SilentInstallCommandLine BuildSilentInstallCommandLine(const SilentInstallChoices& choices) {
  SilentInstallCommandLine line;
  std::u16string& text = line.text;
  const std::u16string setupName = SetupFileName(choices.setupPath);
  if (!setupName.empty() && !AppendBatchQuoted(setupName, text)) return {{}, u"AI_SETUPEXEPATH"};
  text += u" /exenoui /qn";
  if (choices.printClient) text += u" INSTALL_CLIENT=\"1\"";
  if (choices.tracking) text += u" INSTALL_TRACKING=\"1\"";
  if (choices.adminConsole) text += u" INSTALL_ADMIN=\"1\"";
  if (choices.tracking || choices.adminConsole) {
    if (!AppendSwitch(u"INSTALL_DB_INSTANCE", choices.server, text)) return {{}, u"KR_DATABASE_SERVER"};
    if (!AppendSwitch(u"INSTALL_DB_NAME", choices.catalog, text)) return {{}, u"KR_DATABASE_CATALOG"};
  }
  // Credentials are read only for tracking; the other features need no account switches.
  if (!choices.tracking) return line;
  if (choices.sqlLogin) {
    text += u" INSTALL_SQLAUTH_ENABLE=\"1\"";
    if (!AppendSwitch(u"INSTALL_SQLAUTH_USER", choices.account, text)) return {{}, u"KR_USER"};
    if (!AppendSwitch(u"INSTALL_SQLAUTH_PASS", choices.encryptedPassword, text)) return {{}, u"KR_PASSWORD"};
  } else {
    if (!AppendSwitch(u"INSTALL_SERVICE_USER", choices.account, text)) return {{}, u"KR_SERVICE_ACCOUNT"};
    if (!AppendSwitch(u"INSTALL_SERVICE_PASS", choices.encryptedPassword, text)) return {{}, u"KR_SERVICE_PASSWORD"};
  }
  return line;
}
