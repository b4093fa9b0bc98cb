/*
 * Pins down the installer property and run-mode functions against sessions opened by the host
 * side. Tests seed a session with properties, call the Msi functions with its handle, and check
 * the return code, the reported size and the buffer separately. TestSession supplies a handle for
 * most tests, while those that watch closing open and close the session themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msi/Msi.h"
#include "msi/Session.h"
#include "support/TestMachine.h"

namespace {

using kr::test::TestSession;

TEST(MsiSessionTest, GetPropertyFollowsTheBufferAndSizeConventions) {
  TestSession session(kr::msi::Properties{{u"KR_SQL_SERVER", u"PC01\\KRV"}});
  // The room counts the terminator and the reported size does not. "PC01\KRV" has 8 characters, so
  // 9 is just enough; with 8 the copy is cut to seven characters and a terminator, and with 1 only
  // the terminator fits. Names are case-sensitive, and an undefined property reads as empty with
  // success.
  struct Case {
    const char16_t* name;
    DWORD room;
    UINT result;
    DWORD size;
    std::u16string copy;
  } const cases[] = {
      {u"KR_SQL_SERVER", 260, ERROR_SUCCESS, 8, u"PC01\\KRV"}, {u"KR_SQL_SERVER", 9, ERROR_SUCCESS, 8, u"PC01\\KRV"},
      {u"KR_SQL_SERVER", 8, ERROR_MORE_DATA, 8, u"PC01\\KR"},  {u"KR_SQL_SERVER", 1, ERROR_MORE_DATA, 8, u""},
      {u"kr_sql_server", 260, ERROR_SUCCESS, 0, u""},          {u"KR_UNDEFINED", 260, ERROR_SUCCESS, 0, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "room " << c.room);
    WCHAR value[300];
    // The array is larger than the largest room of 260, so the element just past the stated room
    // can show a write beyond it.
    std::fill(std::begin(value), std::end(value), u'#');
    DWORD size = c.room;
    EXPECT_EQ(MsiGetPropertyW(session, c.name, value, &size), c.result);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(std::u16string(value), c.copy) << "a terminated copy";
    EXPECT_EQ(value[c.room], u'#') << "nothing is written past the buffer";
  }
}

TEST(MsiSessionTest, GetPropertyReportsTheSizeWithoutABufferAndRefusesBadCalls) {
  TestSession session(kr::msi::Properties{{u"APPDIR", u"C:\\Program Files\\Tallyvane"}});
  DWORD size = 0;
  // Without a buffer the call is a plain question for the length and succeeds. With a buffer and a
  // room of 0 the same length comes with ERROR_MORE_DATA, and not even a terminator is written.
  EXPECT_EQ(MsiGetPropertyW(session, u"APPDIR", nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 26u);
  WCHAR value[4] = {u'#', u'#', u'#', u'#'};
  size = 0;
  EXPECT_EQ(MsiGetPropertyW(session, u"APPDIR", value, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 26u);
  EXPECT_EQ(value[0], u'#');
  EXPECT_EQ(MsiGetPropertyW(session, u"APPDIR", value, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(MsiGetPropertyW(session, nullptr, value, &size), ERROR_INVALID_PARAMETER);
}

TEST(MsiSessionTest, SetPropertyAddsChangesAndRemovesWithTheEmptyText) {
  std::vector<std::u16string> changes;
  kr::msi::SessionEvents events;
  events.propertyChanged = [&](const std::u16string& name, const std::u16string& from, const std::u16string& to) {
    changes.push_back(name + u":" + from + u">" + to);
  };
  // Opened directly, so the test has to close the session itself at the end.
  const MSIHANDLE session = kr::msi::openSession({{u"KR_A", u"1"}, {u"KR_EMPTY", u""}}, events);
  EXPECT_FALSE(kr::msi::property(session, u"KR_EMPTY")) << "an empty value is no property";
  EXPECT_EQ(MsiSetPropertyW(session, u"KR_B", u"x"), ERROR_SUCCESS);
  EXPECT_EQ(MsiSetPropertyW(session, u"KR_B", u"x"), ERROR_SUCCESS);
  EXPECT_EQ(MsiSetPropertyW(session, u"KR_A", u""), ERROR_SUCCESS);
  EXPECT_EQ(MsiSetPropertyW(session, u"KR_B", nullptr), ERROR_SUCCESS);
  EXPECT_EQ(MsiSetPropertyW(session, u"KR_NEVER", u""), ERROR_SUCCESS);
  EXPECT_EQ(MsiSetPropertyW(session, nullptr, u"x"), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(kr::msi::properties(session).empty());
  // Only real changes are reported: setting the same value again, removing a property that was
  // never there and the call with a null name add nothing. Null and the empty text both remove a
  // property.
  EXPECT_EQ(changes, (std::vector<std::u16string>{u"KR_B:>x", u"KR_A:1>", u"KR_B:x>"}));
  kr::msi::closeSession(session);
}

TEST(MsiSessionTest, LongValuesRoundTripWhole) {
  TestSession session;
  // Each é is one UTF-16 unit but two bytes in UTF-8, so a size counted in bytes would not match.
  const std::u16string value(100000, u'\u00e9');
  ASSERT_EQ(MsiSetPropertyW(session, u"KR_LONG", value.c_str()), ERROR_SUCCESS);
  std::u16string read(100001, u'\0');
  DWORD size = static_cast<DWORD>(read.size());
  ASSERT_EQ(MsiGetPropertyW(session, u"KR_LONG", read.data(), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 100000u);
  // c_str makes the comparison end at the terminator, since the buffer is one character longer
  // than the value.
  EXPECT_EQ(read.c_str(), value);
}

TEST(MsiSessionTest, ClosedOrUnknownHandlesAreInvalid) {
  const MSIHANDLE closed = kr::msi::openSession({{u"KR_A", u"1"}});
  // Set before closing, so that the FALSE below shows the mode went away with its session.
  kr::msi::setMode(closed, MSIRUNMODE_SCHEDULED, true);
  kr::msi::closeSession(closed);
  for (const MSIHANDLE handle : {closed, MSIHANDLE{0}, MSIHANDLE{0xFFFFFF}}) {
    SCOPED_TRACE(handle);
    WCHAR value[8];
    DWORD size = 8;
    EXPECT_EQ(MsiGetPropertyW(handle, u"KR_A", value, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(MsiSetPropertyW(handle, u"KR_A", u"2"), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(MsiGetMode(handle, MSIRUNMODE_SCHEDULED));
  }
}

TEST(MsiSessionTest, ModesAreThoseTheHostSet) {
  TestSession session;
  kr::msi::setMode(session, MSIRUNMODE_SCHEDULED, true);
  kr::msi::setMode(session, MSIRUNMODE_ROLLBACK, true);
  kr::msi::setMode(session, MSIRUNMODE_ROLLBACK, false);
  EXPECT_TRUE(MsiGetMode(session, MSIRUNMODE_SCHEDULED));
  EXPECT_FALSE(MsiGetMode(session, MSIRUNMODE_ROLLBACK));
  EXPECT_FALSE(MsiGetMode(session, MSIRUNMODE_COMMIT));
  // The name is accepted in either case and with or without its prefix; an unknown one gives no
  // mode.
  EXPECT_EQ(kr::msi::parseMode("msirunmode_commit"), MSIRUNMODE_COMMIT);
  EXPECT_EQ(kr::msi::parseMode("Scheduled"), MSIRUNMODE_SCHEDULED);
  EXPECT_FALSE(kr::msi::parseMode("SOMETIMES"));
}

}  // namespace
