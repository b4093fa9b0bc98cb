// CreateSilentInstallCommand: saves the choices made so far as a batch file that
// repeats the installation silently, the passwords in the dated cipher form.
#include <string>

#include "CustomAction.h"
#include "InstallerLog.h"
#include "MsiProperties.h"
#include "SilentInstallCommandLine.h"
#include "SilentPassPhrase.h"
#include "crt/WideFormat.h"
#include "crt/WideString.h"
#include "mfc/File.h"
#include "mfc/FileDialog.h"
#include "msi/Ui.h"
#include "system/Utf8.h"
#include "system/ValueCipher.h"
#include "system/WipeOnExit.h"

namespace {

constexpr const char16_t* kActionName = u"CreateSilentInstallCommand: ";

// Reads the account and encrypts its password for the batch file. False, logged without
// the password, when the encryption fails or gives a switch too long for
// ValidateSilentInstall to read back (a password of more than 247 characters).
bool ReadCredentials(MSIHANDLE install, SilentInstallChoices& choices) {
  choices.account = GetMsiProperty(install, choices.sqlLogin ? u"KR_USER" : u"KR_SERVICE_ACCOUNT");
  const char16_t* passwordProperty = choices.sqlLogin ? u"KR_PASSWORD" : u"KR_SERVICE_PASSWORD";
  std::u16string password = GetMsiProperty(install, passwordProperty);
  const WipeOnExit wipePassword(password.data(), password.size() * sizeof(char16_t));
  const std::string passPhrase = BuildSilentPassPhrase(choices.account, choices.server, choices.catalog);
  if (!EncryptDatedValue(password, passPhrase.c_str(), choices.encryptedPassword, ReadValueSalts())) {
    LogToInstaller(install,
                   std::u16string(kActionName) + u"the password could not be encrypted; no batch file is written.");
    return false;
  }
  if (choices.encryptedPassword.size() <= kMsiPropertyMaxLength) return true;
  LogToInstaller(install, std::u16string(kActionName) + passwordProperty +
                              u" is too long to travel encrypted in a batch file; no batch file is written.");
  return false;
}

SilentInstallChoices ReadChoices(MSIHANDLE install, const std::u16string& setupPath) {
  SilentInstallChoices choices;
  choices.setupPath = setupPath;
  choices.printClient = IsMsiPropertyTrue(install, u"KR_FEATURE_PRINT_CLIENT");
  choices.tracking = IsMsiPropertyTrue(install, u"KR_FEATURE_TRACKING");
  choices.adminConsole = IsMsiPropertyTrue(install, u"KR_FEATURE_ADMIN_CONSOLE");
  if (choices.tracking || choices.adminConsole) {
    choices.server = GetMsiProperty(install, u"KR_DATABASE_SERVER");
    choices.catalog = GetMsiProperty(install, u"KR_DATABASE_CATALOG");
  }
  choices.sqlLogin = _wtoi(GetMsiProperty(install, u"KR_REMOTE_DB_AUTH_TYPE").c_str()) == 2;
  return choices;
}

std::u16string OsErrorText(const CFileException& error) {
  return kr::formatWide(u"%ld", static_cast<long>(error.m_lOsError));
}

// Asks where to save and writes the UTF-8 command line with one zero byte behind it. A
// file left incomplete by a failed write or close is removed.
void SaveBatchFile(MSIHANDLE install, const std::u16string& commandLine) {
  CFileDialog dialog(FALSE, u".bat", u"SilentInstallation.bat", OFN_OVERWRITEPROMPT,
                     u"Batch Install Command (*.bat)|*.bat|", nullptr, 0, TRUE);
  if (dialog.DoModal() != IDOK) return;
  const std::u16string path = dialog.GetFolderPath() + u"\\" + dialog.GetFileName();
  bool created = false;
  try {
    CFile file(path.c_str(), CFile::modeCreate | CFile::modeReadWrite);
    created = true;
    const std::string bytes = ToUtf8(commandLine);
    file.Write(bytes.c_str(), static_cast<UINT>(bytes.size() + 1));
    file.Close();
  } catch (const CFileException& error) {
    LogToInstaller(install, std::u16string(kActionName) + u"the batch file " + path +
                                (created ? u" could not be written (error " : u" could not be created (error ") +
                                OsErrorText(error) + u").");
    if (!created) return;
    try {
      CFile::Remove(path.c_str());
    } catch (const CFileException&) {
      LogToInstaller(install, std::u16string(kActionName) + u"the incomplete batch file " + path + u" stays.");
    }
  }
}

}  // namespace

KR_CUSTOM_ACTION CreateSilentInstallCommand(MSIHANDLE install) {
  const std::u16string setupPath = GetMsiProperty(install, u"AI_SETUPEXEPATH");
  if (setupPath.empty()) return kActionSuccess;
  SilentInstallChoices choices = ReadChoices(install, setupPath);
  if (choices.tracking && !ReadCredentials(install, choices)) return kActionSuccess;

  const SilentInstallCommandLine commandLine = BuildSilentInstallCommandLine(choices);
  if (commandLine.refusedProperty) {
    LogToInstaller(install, std::u16string(kActionName) + commandLine.refusedProperty +
                                u" holds a character that a batch file cannot carry (a quotation mark, a line "
                                u"break or a zero); no batch file is written.");
    return kActionSuccess;
  }
  try {
    SaveBatchFile(install, commandLine.text);
  } catch (...) {
    // The dialog and the file are released; the installation goes on.
  }
  return kActionSuccess;
}
