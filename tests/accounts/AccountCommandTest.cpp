/*
 * Runs the built krsetup program through the shell against a test machine and checks the exit
 * status and text of its account commands. Each test adds its accounts with the program itself,
 * the password coming on standard input, and then questions or changes them in further runs. Every
 * run is a new process, so what one run did reaches the next through the machine's folder on disk.
 * Two tests also search that folder and the output for the plain password.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "crt/Utf.h"
#include "support/BuiltPrograms.h"
#include "support/TestMachine.h"

namespace {

namespace fs = std::filesystem;

// The shell would take the & as an operator, so the tests put this password inside single quotes
// when it is an argument. It must therefore hold no single quote itself.
constexpr const char* kPassword = "Tr0ub4dor&3-svc";

struct HostRun {
  // The exit code, or -1 when the command did not exit normally.
  int status;
  std::string output;
};

class AccountCommandTest : public kr::test::MachineTest {
 protected:
  // Runs krsetup on the test machine with the given standard input; output and errors together.
  HostRun krsetup(const std::string& arguments, const std::string& input = "") {
    const fs::path in = scratch_.path() / "in";
    const fs::path out = scratch_.path() / "out";
    // The temporary stream is closed at the end of this statement, so the whole input is on disk
    // before the program starts to read it.
    std::ofstream(in) << input;
    // The arguments reach the shell as they are, so callers must quote what it would interpret.
    // Errors are joined to the output after the output has been sent to the file; in the other
    // order they would miss it.
    const std::string command = (kr::test::builtProgramFolder() / "krsetup").string() + " " + arguments + " <'" +
                                in.string() + "' >'" + out.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream output(out);
    std::stringstream text;
    text << output.rdbuf();
    fs::remove(in);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
  }

  // Starts with a space so that it can be appended to a command or put between its words.
  std::string onMachine() const { return " --machine '" + testMachine_.root().string() + "'"; }

  // True when some file of the machine holds the text, as UTF-8 or as UTF-16.
  bool machineHolds(const std::string& text) const {
    const std::u16string wide = kr::fromUtf8(text);
    // The length is given in bytes because UTF-16 text holds zero bytes: two ASCII letters become
    // four bytes, two of them zero.
    const std::string utf16(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    for (const auto& entry : fs::recursive_directory_iterator(testMachine_.root())) {
      if (!entry.is_regular_file()) continue;
      std::ifstream file(entry.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      if (bytes.find(text) != std::string::npos || bytes.find(utf16) != std::string::npos) return true;
    }
    return false;
  }

  kr::test::TemporaryFolder scratch_;
};

// Follows one account from its creation through a good and a bad logon to the granted right, and
// then looks for traces of its password.
TEST_F(AccountCommandTest, AnAccountAddedWithAPasswordLogsOnAndGetsTheServiceRight) {
  EXPECT_EQ(krsetup("account add svc --admin" + onMachine(), std::string(kPassword) + "\n").output,
            "added PC01\\svc\n");
  const auto good = krsetup("run" + onMachine() +
                            " Validate_Login_DCOM KR_SERVICE_ACCOUNT=svc 'KR_SERVICE_PASSWORD=" + kPassword + "'");
  EXPECT_NE(good.output.find("KR_LOGIN_ERROR = \"0\""), std::string::npos) << good.output;
  const auto bad =
      krsetup("run" + onMachine() + " Validate_Login_DCOM KR_SERVICE_ACCOUNT=svc KR_SERVICE_PASSWORD=wrong");
  EXPECT_NE(bad.output.find("KR_LOGIN_ERROR = \"1\""), std::string::npos) << bad.output;
  // The account has no service right until this action grants it; the listing below must then show
  // it.
  EXPECT_EQ(krsetup("run" + onMachine() + " GrantLogonAsAService KR_SERVICE_ACCOUNT=svc").status, 0);

  const auto shown = krsetup("account show svc" + onMachine());
  EXPECT_EQ(shown.status, 0);
  EXPECT_NE(shown.output.find("member of   BUILTIN\\Administrators\n"), std::string::npos) << shown.output;
  EXPECT_NE(shown.output.find("rights      SeServiceLogonRight\n"), std::string::npos) << shown.output;
  EXPECT_NE(shown.output.find("password    set\n"), std::string::npos);

  for (const auto& output : {good.output, shown.output}) EXPECT_EQ(output.find(kPassword), std::string::npos);
  EXPECT_FALSE(machineHolds(kPassword));
  // The hash marker is found by the same search that missed the password, which shows that the
  // search does reach the stored account.
  EXPECT_TRUE(machineHolds("pbkdf2-sha256$"));
}

TEST_F(AccountCommandTest, TheServiceLogonTestConnectsToTheInstanceAsTheNewAccount) {
  krsetup("account add svc --admin" + onMachine(), std::string(kPassword) + "\n");
  // The quotes keep the parentheses and the backslash of the server name from the shell. The text
  // ends in a space so that each run can append its own password argument.
  const std::string test = "run" + onMachine() +
                           " TestServiceLogon KR_SERVICE_ACCOUNT=svc KR_DATABASE_USE_EXPRESS=0 "
                           "'KR_DATABASE_SERVER=(local)\\KRV' ";
  const auto good = krsetup(test + "'KR_SERVICE_PASSWORD=" + kPassword + "'");
  EXPECT_NE(good.output.find("as PC01\\svc\n"), std::string::npos) << good.output;
  EXPECT_NE(good.output.find("KR_LOGIN_ERROR = \"0\""), std::string::npos) << good.output;
  const auto bad = krsetup(test + "KR_SERVICE_PASSWORD=wrong");
  EXPECT_NE(bad.output.find("KR_LOGIN_ERROR = \"1\""), std::string::npos) << bad.output;
  EXPECT_EQ(good.output.find(kPassword), std::string::npos);
  EXPECT_FALSE(machineHolds(kPassword));
}

// The account is named in turn as bob, .\bob and PC01\bob, and each form must reach the same
// account, reported as PC01\bob.
TEST_F(AccountCommandTest, RightsAreGrantedRevokedAndGoWithTheAccount) {
  krsetup("account add bob" + onMachine(), "pw\n");
  // The right is given in lower case and reported in its proper spelling, so its name is matched
  // without regard to case.
  EXPECT_EQ(krsetup("account grant bob sebatchlogonright" + onMachine()).output,
            "PC01\\bob granted SeBatchLogonRight\n");
  // Four backslashes here are two in the command line, which the shell turns into the one that
  // krsetup receives.
  EXPECT_EQ(krsetup("account grant .\\\\bob SeBatchLogonRight" + onMachine()).output,
            "PC01\\bob already holds SeBatchLogonRight\n");
  EXPECT_EQ(krsetup("account revoke PC01\\\\bob SeBatchLogonRight" + onMachine()).output,
            "PC01\\bob no longer holds SeBatchLogonRight\n");
  EXPECT_EQ(krsetup("account delete bob" + onMachine()).output, "deleted PC01\\bob\n");
  const auto gone = krsetup("account show bob" + onMachine());
  EXPECT_EQ(gone.status, 1);
  EXPECT_NE(gone.output.find("no account named 'bob'"), std::string::npos);
}

// Status 2 stands for a command line that is wrong in itself, such as an unknown right or
// subcommand; status 1 for a well-formed request that cannot be carried out on this machine.
TEST_F(AccountCommandTest, RefusesWhatItCannotDoWithAClearMessage) {
  krsetup("account add bob" + onMachine(), "pw\n");
  // The cases share one machine, where bob exists already. The name of 21 letters is one longer
  // than the 20 Windows allows for a user name.
  const struct {
    std::string arguments;
    std::string input;
    int status;
    std::string message;
  } cases[] = {
      {"account add bob", "pw\n", 1, "the account PC01\\bob exists already"},
      {"account add carol", "", 1, "a user account needs a password"},
      {"account add carol --password secret", "", 2, "never taken as an argument"},
      {"account add CORP\\\\carol", "pw\n", 1, "this machine knows no domain 'CORP'"},
      {"account add carol@corp.example.com", "pw\n", 1, "does not name an account of this machine's DNS domain"},
      {"account add 'a/b'", "pw\n", 1, "is not a valid user name"},
      {"account add abcdefghijklmnopqrstu", "pw\n", 1, "is not a valid user name"},
      {"account grant bob SeTcbPrivilege", "", 2, "unknown account right 'SeTcbPrivilege'"},
      {"account delete Administrators", "", 1, "only user accounts can be deleted"},
      {"account frobnicate", "", 2, "unknown account command 'frobnicate'"},
  };
  for (const auto& c : cases) {
    const auto run = krsetup(c.arguments + onMachine(), c.input);
    EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
  }
}

}  // namespace
