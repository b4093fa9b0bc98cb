// The class library's file on the machine's drives: what it raises and writes in each
// documented case.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "mfc/File.h"
#include "support/TestMachine.h"
#include "win32/Errors.h"

namespace {

using kr::test::MachineTest;

class ClassLibraryFileTest : public MachineTest {
 protected:
  std::filesystem::path onDrive(const char* name) const { return testMachine_.root() / "drive_c" / name; }
  std::string bytes(const char* name) const {
    std::ifstream in(onDrive(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

TEST_F(ClassLibraryFileTest, OpeningRaisesTheCauseOfTheWin32Error) {
  std::ofstream(onDrive("exists.txt")) << "x";
  struct Case {
    const char16_t* path;
    UINT flags;
    int cause;
    LONG osError;
  };
  // Two different situations give badPath: a parent folder that does not exist, and a network
  // share. Creating a file over the existing folder C:\Windows is accessDenied instead.
  const Case cases[] = {
      {u"C:\\missing.txt", CFile::modeRead, CFileException::fileNotFound, ERROR_FILE_NOT_FOUND},
      {u"C:\\No folder\\new.txt", CFile::modeCreate | CFile::modeReadWrite, CFileException::badPath,
       ERROR_PATH_NOT_FOUND},
      {u"C:\\Windows", CFile::modeCreate | CFile::modeReadWrite, CFileException::accessDenied, ERROR_ACCESS_DENIED},
      {u"\\\\server\\share\\x.txt", CFile::modeCreate | CFile::modeWrite, CFileException::badPath,
       ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    try {
      // The constructor reports failure by throwing, so reaching the next line is itself the test
      // failure.
      CFile file(c.path, c.flags);
      ADD_FAILURE() << "opened " << c.osError;
    } catch (const CFileException& error) {
      EXPECT_EQ(error.m_cause, c.cause) << c.osError;
      EXPECT_EQ(error.m_lOsError, c.osError);
      EXPECT_EQ(error.m_strFileName, c.path);
    }
  }
}

TEST_F(ClassLibraryFileTest, CreateTruncatesUnlessToldNotToAndRemoveDeletes) {
  std::ofstream(onDrive("a.txt")) << "older and longer";
  {
    // With modeNoTruncate the existing text stays and writing starts at its beginning: three bytes
    // replace "old" in "older and longer", which leaves "OLDer and longer".
    CFile file(u"C:\\a.txt", CFile::modeCreate | CFile::modeReadWrite | CFile::modeNoTruncate);
    file.Write("OLD", 3);
    file.Close();
  }
  EXPECT_EQ(bytes("a.txt"), "OLDer and longer");
  {
    CFile file(u"C:\\a.txt", CFile::modeCreate | CFile::modeReadWrite);
    // The length of 4 includes the explicit NUL, so this checks that Write goes by the count and
    // does not stop at a terminator. The expected string below needs its own length for the same
    // reason.
    file.Write("new\0", 4);
  }  // closed by the destructor
  EXPECT_EQ(bytes("a.txt"), std::string("new\0", 4));
  CFile::Remove(u"C:\\a.txt");
  EXPECT_FALSE(std::filesystem::exists(onDrive("a.txt")));
  // The file is already gone, so a second Remove must raise an exception and not pass silently.
  EXPECT_THROW(CFile::Remove(u"C:\\a.txt"), CFileException);
}

}  // namespace
