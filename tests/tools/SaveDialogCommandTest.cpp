// `krsetup run` answering a save dialog: the file chosen on the machine's drives, a cancel,
// and the question before an existing file is replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "HostProcess.h"

namespace {

class SaveDialogCommandTest : public kr::test::HostTest {
 protected:
  // The folder drive_c under the machine's root is its drive C:, so this makes C:\Deploy exist
  // before a dialog saves there.
  void SetUp() override { std::filesystem::create_directories(machineRoot() / "drive_c" / "Deploy"); }

  // Puts the options under test ahead of a fixed action and property, so tests differ only in how
  // the dialog is answered.
  kr::test::HostResult save(std::vector<std::string> options) {
    std::vector<std::string> args{"run"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"CreateSilentInstallCommand", "AI_SETUPEXEPATH=C:\\Media\\setup.exe"});
    return krsetup(args);
  }
  // Returns a marker for a file that cannot be opened, which tells a missing file from an empty
  // one. Binary mode keeps each byte as written.
  std::string fileBytes(const char* name) const {
    std::ifstream in(machineRoot() / "drive_c" / "Deploy" / name, std::ios::binary);
    if (!in) return "<none>";
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

// The output up to the dialog's answer, the same in each run that gets that far; tests append the
// answer and its effects.
constexpr const char* kDialog =
    "CreateSilentInstallCommand: 0\n    save dialog [Batch Install Command (*.bat)] "
    "SilentInstallation.bat -> ";

TEST_F(SaveDialogCommandTest, SavesWhereTheAnswerSaysAndAddsTheDefaultExtension) {
  const auto run = save({"--save", "C:\\Deploy\\Silent"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, std::string(kDialog) + "C:\\Deploy\\Silent.bat\n    file created C:\\Deploy\\Silent.bat\n");
  // The file ends in a null byte. It is appended as a character because a string literal turned
  // into std::string would stop at it.
  EXPECT_EQ(fileBytes("Silent.bat"), std::string("\"setup.exe\" /exenoui /qn") + '\0');
}

TEST_F(SaveDialogCommandTest, CancelsUnlessAnswered) {
  // No answer at all and an explicit cancel must look the same, and neither is a failure.
  for (const auto& options : {std::vector<std::string>{}, std::vector<std::string>{"--save", "cancel"}}) {
    const auto run = save(options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, std::string(kDialog) + "Cancel\n");
  }
  EXPECT_EQ(fileBytes("SilentInstallation.bat"), "<none>");
}

TEST_F(SaveDialogCommandTest, AsksBeforeReplacingAFile) {
  std::ofstream(machineRoot() / "drive_c" / "Deploy" / "Silent.bat") << "old";
  const std::string prompt =
      "    overwrite prompt C:\\Deploy\\Silent.bat already exists. Do you want to replace it? -> ";
  // Without --overwrite the prompt is answered No, and the old content stays.
  const auto kept = save({"--save", "C:\\Deploy\\Silent.bat"});
  EXPECT_EQ(kept.out, std::string(kDialog) + "C:\\Deploy\\Silent.bat\n" + prompt + "No\n");
  EXPECT_EQ(fileBytes("Silent.bat"), "old");
  const auto replaced = save({"--save", "C:\\Deploy\\Silent.bat", "--overwrite", "yes"});
  EXPECT_EQ(replaced.out, std::string(kDialog) + "C:\\Deploy\\Silent.bat\n" + prompt +
                              "Yes\n    file created C:\\Deploy\\Silent.bat\n");
  EXPECT_EQ(fileBytes("Silent.bat"), std::string("\"setup.exe\" /exenoui /qn") + '\0');
}

TEST_F(SaveDialogCommandTest, RefusesAnswersThatAreNoFileOnADrive) {
  // Refused are names without a drive, a drive root with no file name, a drive-relative path and a
  // network share.
  for (const char* answer : {"Silent.bat", "/tmp/Silent.bat", "C:\\", "C:Silent.bat", "\\\\server\\share\\x.bat"}) {
    const auto run = save({"--save", answer});
    EXPECT_EQ(run.status, 2) << answer << run.out;
    EXPECT_NE(run.err.find("--save takes cancel or a file on the machine's drives"), std::string::npos) << run.err;
  }
  const auto overwrite = save({"--save", "C:\\Deploy\\a.bat", "--overwrite", "maybe"});
  EXPECT_NE(overwrite.err.find("--overwrite takes yes or no"), std::string::npos) << overwrite.err;
}

}  // namespace
