/*
 * Checks which account name the machine reports for the calling thread. The process account is the
 * default, a thread can take an identity of its own, and a buffer that is too small yields the
 * length to ask for.
 */
#include <gtest/gtest.h>

#include <thread>

#include "machine/ThreadIdentity.h"
#include "support/TestMachine.h"
#include "win32/UserName.h"

namespace {

using UserNameTest = kr::test::MachineTest;

std::u16string CallingUser() {
  WCHAR name[64] = {};
  ULONG size = 64;
  // On success size is the length without the terminating zero, so the string built from it holds
  // just the name.
  if (!GetUserNameExW(NameSamCompatible, name, &size)) return u"<failed>";
  return std::u16string(name, size);
}

TEST_F(UserNameTest, ThreadRunsAsTheProcessAccountUnlessItImpersonates) {
  EXPECT_EQ(CallingUser(), u"PC01\\Administrator");
  testMachine_.machine().setFact("process.account", "PC01\\Installer");
  EXPECT_EQ(CallingUser(), u"PC01\\Installer");

  kr::machine::setThreadIdentity(kr::machine::ThreadIdentity{"CORP\\svc-print", {}});
  EXPECT_EQ(CallingUser(), u"CORP\\svc-print");
  std::u16string otherThread;
  // An identity belongs to the thread that set it, so a new thread still runs as the process
  // account.
  std::thread([&] { otherThread = CallingUser(); }).join();
  EXPECT_EQ(otherThread, u"PC01\\Installer");

  kr::machine::setThreadIdentity(std::nullopt);
  EXPECT_EQ(CallingUser(), u"PC01\\Installer");
}

TEST_F(UserNameTest, ShortBufferTellsTheLengthNeeded) {
  WCHAR name[4] = {};
  ULONG size = 4;
  EXPECT_FALSE(GetUserNameExW(NameSamCompatible, name, &size));
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  EXPECT_EQ(size, 19u);  // "PC01\Administrator" and its terminating zero

  // A null buffer with size 0 is the plain question for the length.
  size = 0;
  EXPECT_FALSE(GetUserNameExW(NameSamCompatible, nullptr, &size));
  EXPECT_EQ(size, 19u);
  EXPECT_FALSE(GetUserNameExW(static_cast<EXTENDED_NAME_FORMAT>(3), name, &size));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
