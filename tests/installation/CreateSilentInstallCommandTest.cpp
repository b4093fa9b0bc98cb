// CreateSilentInstallCommand through a session, with the save dialog answered: the batch
// file's exact bytes, values that a command script could misread, and the dialog's and
// the file's failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ActionRecorder.h"
#include "CustomAction.h"
#include "crt/Utf.h"
#include "machine/Faults.h"
#include "machine/RegistryStore.h"
#include "mfc/FileDialog.h"

KR_CUSTOM_ACTION CreateSilentInstallCommand(MSIHANDLE install);
KR_CUSTOM_ACTION ValidateSilentInstall(MSIHANDLE install);

namespace {

using kr::msi::Properties;
using kr::test::RunAction;

// Must name the same file as batchFile() below, where drive C: is the folder drive_c under the
// test machine's root.
constexpr const char16_t* kChosenPath = u"C:\\Deploy\\Silent.bat";
// "Secret#1" in the dated form for the pass phrase "s.d.t", made on the 15th.
constexpr const char* kDatedSecret = "{KRE_DT_1}647B43645075B83846D047B7D63CD501865FDCF7C07A65495108888AF0A40042";

// Answers the save dialog in advance, so that an action runs without a person, and reads back the
// file it leaves under the test machine's root.
class CreateSilentInstallCommandTest : public kr::test::MachineTest {
 protected:
  void SetUp() override {
    // The folder has to exist, because saving into a missing one is a failure of its own, tested
    // further down.
    std::filesystem::create_directories(batchFile().parent_path());
    kr::ui::setFileDialogAnswer(kChosenPath);
    // Refusing to overwrite is the starting point. A test that writes the file twice must either
    // remove it in between or change this answer.
    kr::ui::setOverwriteAnswer(false);
  }
  // The answer is set through a free function and not held by the fixture, so it is taken back
  // here to keep it from reaching a later test.
  void TearDown() override { kr::ui::setFileDialogAnswer(std::nullopt); }

  std::filesystem::path batchFile() const { return root() / "drive_c" / "Deploy" / "Silent.bat"; }
  const std::filesystem::path& root() const { return testMachine_.root(); }
  // The file's bytes, or "<none>" when there is no file.
  std::string written() const {
    // Binary mode keeps line ends and the closing zero byte exactly as they were written.
    std::ifstream in(batchFile(), std::ios::binary);
    if (!in) return "<none>";
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // A complete set of choices for a SQL login with the tracking feature. Entries in "more" replace
  // those of the same name, so a case states only what differs.
  static Properties SqlLogin(Properties more = {}) {
    Properties p{{u"AI_SETUPEXEPATH", u"C:\\Media\\setup.exe"},
                 {u"KR_FEATURE_TRACKING", u"1"},
                 {u"KR_DATABASE_SERVER", u"DB1\\SQL"},
                 {u"KR_DATABASE_CATALOG", u"Tallyvane"},
                 {u"KR_REMOTE_DB_AUTH_TYPE", u"2"},
                 {u"KR_USER", u"sa"},
                 {u"KR_PASSWORD", u"Secret#1"}};
    for (auto& [name, value] : more) p[name] = value;
    return p;
  }
};

// The cases fix which properties count for which choice. The print client alone takes no database
// switches, the console alone adds server and catalog but no login, and only tracking adds the
// login. A percent sign is doubled, so "%PATH% 50%" becomes "%%PATH%% 50%%", while & | < > ^ stay
// as they are inside the quotes.
TEST_F(CreateSilentInstallCommandTest, WritesTheCommandLineAsUtf8WithOneZeroByte) {
  // Shared by three cases, because the kinds "2", " 2" and "02" must be read as the same number.
  const std::string sqlLogin =
      std::string("\"setup.exe\" /exenoui /qn INSTALL_TRACKING=\"1\" ") +
      "INSTALL_DB_INSTANCE=\"DB1\\SQL\" INSTALL_DB_NAME=\"Tallyvane\" INSTALL_SQLAUTH_ENABLE=\"1\" " +
      "INSTALL_SQLAUTH_USER=\"sa\" INSTALL_SQLAUTH_PASS=\"" + kDatedSecret + "\"";
  struct Case {
    const char* name;
    Properties choices;
    std::string bytes;
  };
  const Case cases[] = {
      {"print client alone, a setup name with blanks",
       {{u"AI_SETUPEXEPATH", u"C:\\Setup Files\\Tallyvane Setup.exe"},
        {u"KR_FEATURE_PRINT_CLIENT", u"1"},
        {u"KR_DATABASE_SERVER", u"unread"},
        {u"KR_USER", u"unread"}},
       "\"Tallyvane Setup.exe\" /exenoui /qn INSTALL_CLIENT=\"1\""},
      {"console alone",
       {{u"AI_SETUPEXEPATH", u"C:\\Media\\setup.exe"},
        {u"KR_FEATURE_ADMIN_CONSOLE", u"yes"},
        {u"KR_DATABASE_SERVER", u"DB1\\SQL"},
        {u"KR_DATABASE_CATALOG", u"Tallyvane"},
        {u"KR_SERVICE_ACCOUNT", u"unread"}},
       "\"setup.exe\" /exenoui /qn INSTALL_ADMIN=\"1\" INSTALL_DB_INSTANCE=\"DB1\\SQL\" INSTALL_DB_NAME=\"Tallyvane\""},
      {"no feature, a setup path without a backslash", {{u"AI_SETUPEXEPATH", u"setup.exe"}}, " /exenoui /qn"},
      {"SQL login, kind 2", SqlLogin(), sqlLogin},
      {"SQL login, kind ' 2'", SqlLogin({{u"KR_REMOTE_DB_AUTH_TYPE", u" 2"}}), sqlLogin},
      {"SQL login, kind '02'", SqlLogin({{u"KR_REMOTE_DB_AUTH_TYPE", u"02"}}), sqlLogin},
      {"service account, kind 3",
       SqlLogin({{u"KR_REMOTE_DB_AUTH_TYPE", u"3"},
                 {u"KR_SERVICE_ACCOUNT", u"svc"},
                 {u"KR_SERVICE_PASSWORD", u"Secret#1"},
                 {u"KR_FEATURE_PRINT_CLIENT", u"1"},
                 {u"KR_FEATURE_ADMIN_CONSOLE", u"1"}}),
       std::string("\"setup.exe\" /exenoui /qn INSTALL_CLIENT=\"1\" INSTALL_TRACKING=\"1\" INSTALL_ADMIN=\"1\" ") +
           "INSTALL_DB_INSTANCE=\"DB1\\SQL\" INSTALL_DB_NAME=\"Tallyvane\" INSTALL_SERVICE_USER=\"svc\" " +
           "INSTALL_SERVICE_PASS=\"" + kDatedSecret + "\""},
      {"characters that mean something to cmd.exe",
       {{u"AI_SETUPEXEPATH", u"C:\\Media\\100% setup&.exe"},
        {u"KR_FEATURE_ADMIN_CONSOLE", u"1"},
        {u"KR_DATABASE_SERVER", u"a&b|c<d>e^f"},
        {u"KR_DATABASE_CATALOG", u"%PATH% 50%"}},
       "\"100%% setup&.exe\" /exenoui /qn INSTALL_ADMIN=\"1\" INSTALL_DB_INSTANCE=\"a&b|c<d>e^f\" "
       "INSTALL_DB_NAME=\"%%PATH%% 50%%\""},
      {"text beyond ASCII",
       {{u"AI_SETUPEXEPATH", u"C:\\Media\\setup.exe"},
        {u"KR_FEATURE_ADMIN_CONSOLE", u"1"},
        {u"KR_DATABASE_SERVER", u"S\u00C9RVEUR"},
        {u"KR_DATABASE_CATALOG", u"\u7D71\u8A08"}},
       "\"setup.exe\" /exenoui /qn INSTALL_ADMIN=\"1\" INSTALL_DB_INSTANCE=\"S\xC3\x89RVEUR\" "
       "INSTALL_DB_NAME=\"\xE7\xB5\xB1\xE8\xA8\x88\""},
  };
  for (const auto& c : cases) {
    // The overwrite answer is no, so a file left by the previous case would stay and be compared
    // with the wrong text.
    std::filesystem::remove(batchFile());
    const auto run = RunAction(CreateSilentInstallCommand, c.choices);
    EXPECT_EQ(run.result, 0u) << c.name;
    // The zero byte is built by count, since a plain "\0" literal would be taken as empty text and
    // add nothing.
    EXPECT_EQ(written(), c.bytes + std::string(1, '\0')) << c.name;
    EXPECT_TRUE(run.writes.empty()) << c.name;
    EXPECT_TRUE(run.log.empty()) << c.name;
  }
}

// "Secret#1" 31 times: its dated form is longer than an installer property read takes.
std::u16string TooLongPassword() {
  // 31 times 8 characters make 248, just one more than the 247 that the round trip test at the end
  // still gets through.
  std::u16string password;
  for (int i = 0; i < 31; ++i) password += u"Secret#1";
  return password;
}

// Each case spoils one property of an otherwise valid SQL login. A double quote would end the
// quoted value early, and a carriage return or line feed, alone or as a pair, would start a new
// command line. Refusal is no error for the installer: the action returns 0, writes no file and
// logs one line.
TEST_F(CreateSilentInstallCommandTest, RefusesValuesABatchFileCannotCarryAndLogsWithoutThem) {
  // The first case keeps only a pointer into this string, so it has to live as long as the table.
  const std::u16string tooLong = TooLongPassword();
  struct Case {
    const char16_t* property;
    const char16_t* value;
  };
  const Case cases[] = {
      {u"KR_PASSWORD", tooLong.c_str()},
      {u"KR_DATABASE_SERVER", u"DB1\" & del C:\\x & \""},
      {u"KR_DATABASE_CATALOG", u"Tally\r\ndel C:\\x"},
      {u"KR_DATABASE_CATALOG", u"Tally\ndel"},
      {u"KR_DATABASE_CATALOG", u"Tally\rdel"},
      {u"KR_USER", u"sa\"x"},
      {u"AI_SETUPEXEPATH", u"C:\\Media\\set\"up.exe"},
  };
  for (const auto& c : cases) {
    const auto run = RunAction(CreateSilentInstallCommand, SqlLogin({{c.property, c.value}}));
    const std::string name = kr::toUtf8(c.property);
    EXPECT_EQ(run.result, 0u) << name;
    EXPECT_EQ(written(), "<none>") << name;
    ASSERT_EQ(run.log.size(), 1u) << name;
    // The log line must name the property at fault, but show neither its text nor the password.
    // "del" occurs only in the bad values and "Secret" only in passwords, so finding either means
    // that a value leaked.
    EXPECT_NE(run.log[0].find(name), std::string::npos) << run.log[0];
    EXPECT_EQ(run.log[0].find("del"), std::string::npos) << run.log[0];
    EXPECT_EQ(run.log[0].find("Secret"), std::string::npos) << run.log[0];
  }
}

TEST_F(CreateSilentInstallCommandTest, WritesNothingWithoutSetupPathOrWhenCancelled) {
  Properties noSetup = SqlLogin();
  // Every other property is still valid, so the missing setup path alone has to stop the file from
  // being written.
  noSetup.erase(u"AI_SETUPEXEPATH");
  EXPECT_EQ(RunAction(CreateSilentInstallCommand, noSetup).result, 0u);
  EXPECT_EQ(written(), "<none>");

  // No answer stands for a cancelled dialog. That is the person's choice and not a failure, so the
  // log stays empty as well.
  kr::ui::setFileDialogAnswer(std::nullopt);
  const auto cancelled = RunAction(CreateSilentInstallCommand, SqlLogin());
  EXPECT_EQ(cancelled.result, 0u);
  EXPECT_EQ(written(), "<none>");
  EXPECT_TRUE(cancelled.log.empty());
}

TEST_F(CreateSilentInstallCommandTest, ReplacesAnExistingFileOnlyWhenThePersonAgrees) {
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // action runs. It is longer than the new command, so a replacement that did not cut the file
  // would leave a tail behind.
  std::ofstream(batchFile()) << "earlier content that is longer than the new one, much longer indeed, and more";
  // The answer is still no from SetUp, so the earlier text must survive untouched.
  RunAction(CreateSilentInstallCommand, {{u"AI_SETUPEXEPATH", u"C:\\setup.exe"}});
  EXPECT_EQ(written(), "earlier content that is longer than the new one, much longer indeed, and more");
  kr::ui::setOverwriteAnswer(true);
  RunAction(CreateSilentInstallCommand, {{u"AI_SETUPEXEPATH", u"C:\\setup.exe"}});
  EXPECT_EQ(written(), std::string("\"setup.exe\" /exenoui /qn") + '\0');
}

// Failing to open is logged as "could not be created", failing to write or close as "could not be
// written", each with its error number. Closing counts too, because an error can show up only
// then, and the incomplete file must be gone afterwards.
TEST_F(CreateSilentInstallCommandTest, AFileThatFailsIsLoggedAndRemoved) {
  struct Case {
    const char* fault;
    std::int64_t code;
    const char* logged;
  };
  const Case cases[] = {
      {"CFile::Open", 5, "could not be created (error 5)"},
      {"CFile::Write", 112, "could not be written (error 112)"},
      {"CFile::Close", 112, "could not be written (error 112)"},
  };
  for (const auto& c : cases) {
    // The fault is armed again in each pass, before the action, so each case meets just the one it
    // names.
    kr::machine::armFault(c.fault, c.code, 1);
    const auto run = RunAction(CreateSilentInstallCommand, SqlLogin());
    EXPECT_EQ(run.result, 0u) << c.fault;
    EXPECT_EQ(written(), "<none>") << c.fault;
    ASSERT_EQ(run.log.size(), 1u) << c.fault;
    EXPECT_NE(run.log[0].find(c.logged), std::string::npos) << run.log[0];
    EXPECT_EQ(run.log[0].find("Secret"), std::string::npos) << run.log[0];
  }
  // A real missing folder, with no fault armed, must be reported through the same message as a
  // failed open.
  kr::ui::setFileDialogAnswer(u"C:\\No such folder\\Silent.bat");
  const auto missingFolder = RunAction(CreateSilentInstallCommand, SqlLogin());
  ASSERT_EQ(missingFolder.log.size(), 1u);
  EXPECT_NE(missingFolder.log[0].find("could not be created (error 3)"), std::string::npos) << missingFolder.log[0];
}

TEST_F(CreateSilentInstallCommandTest, AFailedEncryptionShowsNoDialogAndWritesNothing) {
  // Replaces the stored salt with one that the encryption does not accept. The password must then
  // not reach the file in any form, so no file is written at all.
  kr::machine::registry::setString(testMachine_.machine().db(), kr::machine::registry::Root::LocalMachine,
                                   "SOFTWARE\\Corvane\\Tallyvane", "CipherSaltDated", "short");
  const auto run = RunAction(CreateSilentInstallCommand, SqlLogin());
  EXPECT_EQ(run.result, 0u);
  EXPECT_EQ(written(), "<none>");
  ASSERT_EQ(run.log.size(), 1u);
  EXPECT_NE(run.log[0].find("could not be encrypted"), std::string::npos) << run.log[0];
}

// A batch file's switches, as the setup program hands them to the installer.
Properties SwitchesOf(const std::string& commandLine) {
  Properties switches;
  std::size_t at = 0;
  // The blank belongs to the search text, so the name starts at "at + 1". For '
  // INSTALL_TRACKING="1"' the name runs up to the equals sign and the value from behind the
  // opening quote to the next quote. This relies on values never holding a quote, which the action
  // refuses.
  while ((at = commandLine.find(" INSTALL_", at)) != std::string::npos) {
    const std::size_t eq = commandLine.find("=\"", at);
    const std::size_t end = commandLine.find('"', eq + 2);
    std::string value = commandLine.substr(eq + 2, end - eq - 2);
    // Turns each doubled percent sign back into one. Searching on from p + 1 keeps the remaining
    // sign out of the next pair: "%%%%" becomes "%%", where a search from p would shrink it to
    // "%".
    for (std::size_t p = value.find("%%"); p != std::string::npos; p = value.find("%%", p + 1)) value.erase(p, 1);
    switches[kr::fromUtf8(commandLine.substr(at + 1, eq - at - 1))] = kr::fromUtf8(value);
    // Going on from the closing quote skips the value, so " INSTALL_" inside a value is not taken
    // for a switch.
    at = end;
  }
  return switches;
}

// A round trip: what the first action writes, the second must turn back into the same catalog and
// the plain password. It covers percent signs, a letter beyond ASCII and the length limit.
TEST_F(CreateSilentInstallCommandTest, ValidateSilentInstallOpensWhatTheBatchFileHolds) {
  // The second password is written over the file of the first, so this time the answer has to be
  // yes.
  kr::ui::setOverwriteAnswer(true);
  // The longest password whose dated form an installer property read still takes whole.
  const std::u16string longest = TooLongPassword().substr(0, 247);
  for (const std::u16string& password : {std::u16string(u"p\u00E4ss & %word%"), longest}) {
    RunAction(CreateSilentInstallCommand,
              SqlLogin({{u"KR_DATABASE_CATALOG", u"Tally 100%"}, {u"KR_PASSWORD", password}}));
    const std::string file = written();
    ASSERT_EQ(file.back(), '\0');
    // The closing zero byte is cut off first, as it is not part of the command line.
    const auto run = RunAction(ValidateSilentInstall, SwitchesOf(file.substr(0, file.size() - 1)));
    EXPECT_EQ(run.result, 0u) << password.size();
    EXPECT_EQ(run.finalProperties.at(u"KR_DATABASE_CATALOG"), u"Tally 100%");
    EXPECT_EQ(run.finalProperties.at(u"KR_PASSWORD"), password);
  }
}

}  // namespace
