/*
 * Checks what an emulated process learns about itself: whether it runs under WOW64, the path of
 * its image, and its version resource. The WOW64 flag and the file version come from facts of the
 * test machine, which the tests change between calls to see the next call follow. Failures are
 * checked through both the return value and the last error.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "machine/Faults.h"
#include "support/TestMachine.h"
#include "win32/Process.h"

namespace {

class ProcessTest : public kr::test::MachineTest {
 protected:
  void setFact(const char* name, const char* value) { testMachine_.machine().setFact(name, value); }
};

// Copies four bytes out, so the offset needs no alignment; the caller must keep offset + 4 within
// the block.
DWORD wordAt(const void* block, std::size_t offset) {
  DWORD word = 0;
  std::memcpy(&word, static_cast<const BYTE*>(block) + offset, sizeof word);
  return word;
}

TEST_F(ProcessTest, Wow64FollowsTheMachineAndItsFaultPoint) {
  BOOL wow64 = FALSE;
  EXPECT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
  EXPECT_TRUE(wow64);
  testMachine_.machine().overrideFact("process.wow64", "0");
  EXPECT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
  EXPECT_FALSE(wow64);

  kr::machine::armFault("IsWow64Process", ERROR_ACCESS_DENIED);
  // Neither TRUE nor FALSE, so that a write of either by the failing call would show.
  wow64 = 7;
  EXPECT_FALSE(IsWow64Process(GetCurrentProcess(), &wow64));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(wow64, 7) << "a failing call leaves the flag alone";
  kr::machine::clearFault("IsWow64Process");

  EXPECT_FALSE(IsWow64Process(reinterpret_cast<HANDLE>(42), &wow64));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(IsWow64Process(GetCurrentProcess(), nullptr));
}

TEST_F(ProcessTest, ModuleFileNameIsCutToTheBuffer) {
  const std::u16string image = u"C:\\Windows\\SysWOW64\\msiexec.exe";
  WCHAR name[64];
  EXPECT_EQ(GetModuleFileNameW(nullptr, name, 64), image.size());
  EXPECT_EQ(std::u16string(name), image);

  // Room for eight characters holds seven and the terminator, "C:\Wind". The return value is then
  // the buffer size 8, whereas a path that fits returns its length without the terminator.
  EXPECT_EQ(GetModuleFileNameW(nullptr, name, 8), 8u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(name), u"C:\\Wind");

  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(0x1000), name, 64), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// The offsets follow the layout of a version block: 6 bytes of header and 32 for the key with its
// terminator make 38, padded to 40. There the fixed part begins with its signature, has the two
// version words at 48 and 52, and ends after 52 bytes, at 92. Each word packs two parts, the first
// in the high half.
TEST_F(ProcessTest, VersionResourceCarriesTheFileVersion) {
  setFact("process.file_version", "10.2.17763.65535");
  const HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_VERSION);
  ASSERT_NE(found, nullptr);
  const void* block = LockResource(LoadResource(nullptr, found));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(SizeofResource(nullptr, found), 92u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(static_cast<const BYTE*>(block) + 6)), u"VS_VERSION_INFO");
  EXPECT_EQ(wordAt(block, 40), 0xFEEF04BDu);
  EXPECT_EQ(wordAt(block, 48), 10u << 16 | 2u);
  EXPECT_EQ(wordAt(block, 52), 17763u << 16 | 65535u);

  setFact("process.file_version", "6.1.0.0");
  EXPECT_EQ(wordAt(block, 48), 10u << 16 | 2u) << "a block handed out stays as it was";
  // The resource has to be found and loaded afresh to see the new version.
  const void* changed = LockResource(LoadResource(nullptr, FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_VERSION)));
  EXPECT_EQ(wordAt(changed, 48), 6u << 16 | 1u);
}

TEST_F(ProcessTest, MissingResourcesAreReportedAsWindowsDoes) {
  EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(2), RT_VERSION), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(6)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  // The version resource exists only when the fact has exactly four numeric parts that each fit 16
  // bits; 70000 is over 65535. Otherwise even the resource type is reported as missing.
  for (const char* version : {"", "1.2.3", "1.2.3.70000", "1.2.3.4.5", "a.b.c.d"}) {
    SCOPED_TRACE(version);
    setFact("process.file_version", version);
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_VERSION), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  }
}

}  // namespace
