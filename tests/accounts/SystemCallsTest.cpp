/*
 * Checks two system calls against the test machine: GetVersionExW, whose answer comes from
 * registry values, and FormatMessageA, whose answer depends on the error code, the language and
 * the buffer. The tests change the registry or the locale fact between calls and expect the next
 * call to follow. Failures are read through GetLastError.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "machine/RegistryStore.h"
#include "support/TestMachine.h"
#include "win32/Logon.h"
#include "win32/Memory.h"
#include "win32/Messages.h"
#include "win32/Version.h"

namespace {

namespace registry = kr::machine::registry;

constexpr const char* kVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

using VersionTest = kr::test::MachineTest;

TEST_F(VersionTest, ReportsTheVersionTheRegistryHolds) {
  auto& db = testMachine_.machine().db();
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // Five 4-byte fields and 128 UTF-16 units make 20 + 256 = 276 bytes, the size the call checks.
  ASSERT_EQ(sizeof info, 276u);
  ASSERT_TRUE(GetVersionExW(&info));
  EXPECT_EQ(std::make_tuple(info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber, info.dwPlatformId),
            std::make_tuple(10u, 0u, 17763u, VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(std::u16string(info.szCSDVersion), u"");

  // Before Windows 10 the version is only the text "CurrentVersion".
  const auto key = registry::findPath(db, registry::Root::LocalMachine, kVersionKey);
  // With the two numeric values gone, the text "5.2" has to supply major 5 and minor 2.
  registry::deleteValue(db, *key, "CurrentMajorVersionNumber");
  registry::deleteValue(db, *key, "CurrentMinorVersionNumber");
  registry::setString(db, registry::Root::LocalMachine, kVersionKey, "CurrentVersion", "5.2");
  registry::setString(db, registry::Root::LocalMachine, kVersionKey, "CurrentBuildNumber", "3790");
  registry::setString(db, registry::Root::LocalMachine, kVersionKey, "CSDVersion", "Service Pack 2");
  ASSERT_TRUE(GetVersionExW(&info));
  EXPECT_EQ(std::make_tuple(info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber),
            std::make_tuple(5u, 2u, 3790u));
  EXPECT_EQ(std::u16string(info.szCSDVersion), u"Service Pack 2");

  // One byte less than the structure needs, so the call must refuse it.
  info.dwOSVersionInfoSize = 275;
  EXPECT_FALSE(GetVersionExW(&info));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

using FormatMessageTest = kr::test::MachineTest;

// With ALLOCATE_BUFFER the buffer argument is really the address of a pointer, hence the cast. The
// text is copied before LocalFree releases it. A failure returns the last error in angle brackets,
// such as "<317>", which no real message here resembles.
std::string SystemText(DWORD code, DWORD language) {
  LPSTR text = nullptr;
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code,
                                      language, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  if (!length) return "<" + std::to_string(GetLastError()) + ">";
  std::string result(text, length);
  LocalFree(text);
  return result;
}

TEST_F(FormatMessageTest, GivesTheSystemsTextInTheUsersLanguageWhenItHasOne) {
  EXPECT_EQ(SystemText(ERROR_LOGON_FAILURE, GetUserDefaultLangID()), "The user name or password is incorrect.\r\n");
  EXPECT_EQ(SystemText(ERROR_ACCESS_DENIED, 0), "Access is denied.\r\n");
  EXPECT_EQ(SystemText(ERROR_ACCESS_DENIED, 0x0809), "Access is denied.\r\n");
  // A specific language without text is an error and does not fall back to English; language 0
  // does find the English text.
  EXPECT_EQ(SystemText(ERROR_ACCESS_DENIED, 0x0407), "<15100>");
  EXPECT_EQ(SystemText(99999, 0), "<317>");
  // 1031 is 0x0407 in decimal, so the user's language is now German.
  testMachine_.machine().setFact("locale.language", "1031");
  EXPECT_EQ(GetUserDefaultLangID(), 0x0407);
  EXPECT_EQ(SystemText(ERROR_ACCESS_DENIED, GetUserDefaultLangID()), "<15100>");
  // 0x0400 means the user's default language, so it fails like German, while 0 goes on to find the
  // English text.
  EXPECT_EQ(SystemText(ERROR_ACCESS_DENIED, 0x0400), "<15100>");
  EXPECT_EQ(SystemText(ERROR_ACCESS_DENIED, 0), "Access is denied.\r\n");
}

TEST_F(FormatMessageTest, AFixedBufferMustHoldTheTextAndItsZero) {
  // The message has 19 characters including the line break, so 19 bytes leave no room for the zero
  // and 20 are just enough. The returned length leaves the zero out.
  char buffer[19];
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, buffer, 19, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  char fits[20];
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, fits, 20, nullptr), 19u);
  EXPECT_STREQ(fits, "Access is denied.\r\n");
}

}  // namespace
