/*
 * Runs the custom actions that mark a server's row when its installation starts and completes, and
 * checks what they leave behind. A start and a completion use separate sessions, so what passes
 * between them lives in the Services row, not in session properties. A pending restart shows in
 * three places: a condition bit, a row in AdminNotifications and a tick value in the registry. The
 * tests also cover an unreachable database, a computer without an active row and a cancelled
 * installation.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "CustomAction.h"
#include "ProductDatabaseFixture.h"
#include "machine/Clock.h"
#include "machine/Faults.h"
#include "machine/RegistryStore.h"
#include "msi/Session.h"
#include "win32/Time.h"

KR_CUSTOM_ACTION SetServiceHasStartedInstalling(MSIHANDLE install);
KR_CUSTOM_ACTION SetServiceInstallComplete(MSIHANDLE install);
KR_CUSTOM_ACTION FailInstallByUser(MSIHANDLE install);

namespace {

namespace registry = kr::machine::registry;

class ServerInstallStateTest : public kr::test::ProductDatabaseTest {
 protected:
  // The base SetUp must run first, since it creates the database that addService opens.
  void SetUp() override {
    ProductDatabaseTest::SetUp();
    // The actions are given no server name, so PC01 has to be the name of the test's machine. The
    // row starts at 0x2501: the 0x500 part is what a start resets, and the 0x2001 part must
    // survive every action.
    thisServer_ = addService("PC01", 3, 1, 0x500 | 0x2001);
    otherServer_ = addService("SECOND1", 2, 1, 0x500);
  }

  // The restart mode has to be set before the action runs, because the action reads it from this
  // session. The session ends with the call.
  UINT complete(kr::msi::Properties properties, bool rebootAtEnd = false) {
    kr::test::TestSession session(std::move(properties));
    if (rebootAtEnd) kr::msi::setMode(session, MSIRUNMODE_REBOOTATEND, true);
    return SetServiceInstallComplete(session);
  }

  UINT started() {
    kr::test::TestSession session;
    return SetServiceHasStartedInstalling(session);
  }

  // Gives a value only for a registry DWORD (type 4) of exactly four bytes, so a value of the
  // wrong type reads as absent. The bytes are stored lowest first: 88 13 00 00 is 0x1388, or 5000.
  // The top byte is widened to unsigned before the shift to keep it out of the sign bit of an int.
  std::optional<std::uint32_t> rebootTick() {
    auto& db = testMachine_.machine().db();
    const auto key = registry::findPath(db, registry::Root::LocalMachine, kr::test::kProductKey);
    const auto value = key ? registry::getValue(db, *key, "LastServerRebootRequired") : std::nullopt;
    if (!value || value->type != 4 || value->data.size() != 4) return std::nullopt;
    return value->data[0] | value->data[1] << 8 | value->data[2] << 16 |
           static_cast<std::uint32_t>(value->data[3]) << 24;
  }

  std::int64_t notifications() { return integer("SELECT COUNT(*) FROM AdminNotifications"); }

  std::int32_t thisServer_ = 0;
  std::int32_t otherServer_ = 0;
};

// From 0x2501 the start clears 0x500 and sets 0x8, giving 0x2009. The other server has the same
// 0x500 and must keep it.
TEST_F(ServerInstallStateTest, StartingMarksTheRowAndResetsTheTwoConditions) {
  EXPECT_EQ(started(), kActionSuccess);
  EXPECT_EQ(conditionBits(thisServer_), 0x2009);
  EXPECT_EQ(conditionBits(otherServer_), 0x500);
}

// Clearing 0x8 turns 0x2009 into 0x2001. The 0x500 cleared by the start does not come back.
TEST_F(ServerInstallStateTest, CompletingWithoutARestartOnlyClearsTheMark) {
  started();
  EXPECT_EQ(complete({}), kActionSuccess);
  EXPECT_EQ(conditionBits(thisServer_), 0x2001);
  EXPECT_EQ(notifications(), 0);
  EXPECT_FALSE(rebootTick().has_value());
}

// The time zone is set away from UTC so that a local time in LastUpdateUTC would show as 07:00:05.
// The sleep moves the machine's clock five seconds on, which tells the completion from the start.
// The bits go from 0x2009 to 0x2011: 0x8 is cleared and 0x10 set.
TEST_F(ServerInstallStateTest, ARestartPendingIsRecordedThreeWays) {
  testMachine_.machine().setFact("time.zone", "EST5EDT");
  started();
  kr::machine::sleepMilliseconds(5000);
  EXPECT_EQ(complete({{u"KR_RebootRequired", u"1"}}), kActionSuccess);
  EXPECT_EQ(conditionBits(thisServer_), 0x2011);
  EXPECT_EQ(notifications(), 1);
  // In SQL, joining NULL to a text makes the whole result NULL, so PrinterID needs the COALESCE.
  EXPECT_EQ(text("SELECT Type || ',' || COALESCE(PrinterID, 'NULL') || ',' || ServiceID || ',' || Error || ',' || "
                 "ErrorInfo FROM AdminNotifications"),
            "3,NULL," + std::to_string(thisServer_) + ",0,0");
  // Nineteen characters hold the date and time down to the second; what follows is not compared.
  EXPECT_EQ(text("SELECT LastUpdateUTC FROM AdminNotifications").substr(0, 19), "2026-01-15 12:00:05");
  // The exact match relies on the tick count standing still between the action and this line.
  EXPECT_EQ(rebootTick(), GetTickCount());
}

TEST_F(ServerInstallStateTest, WhatCountsAsARestart) {
  struct Case {
    std::optional<std::u16string> required;
    bool rebootAtEnd;
    bool restart;
  };
  // The property is read as a leading number, and any value but zero asks for a restart: " 3x"
  // counts as 3, while "abc" and the empty text count as 0. A restart at the end set in the
  // session is enough by itself, even with the property at "0".
  const std::vector<Case> cases = {
      {u"1", false, true},    {u"2", false, true}, {u"-1", false, true},
      {u"0", false, false},   {u"", false, false}, {std::nullopt, false, false},
      {u"abc", false, false}, {u"0", true, true},  {u" 3x", false, true},
  };
  for (const auto& c : cases) {
    // Both tables are reset for each case, since a notification or a 0x10 left by the case before
    // would hide a missing one.
    exec("DELETE FROM AdminNotifications");
    exec("UPDATE Services SET ConditionBits = 0");
    kr::msi::Properties properties;
    // An absent property and an empty one are separate cases, so the absent one is not set at all.
    if (c.required) properties[u"KR_RebootRequired"] = *c.required;
    complete(properties, c.rebootAtEnd);
    const std::string what = (c.required ? std::string(c.required->begin(), c.required->end()) : "(absent)") +
                             (c.rebootAtEnd ? " with a restart at the end" : "");
    EXPECT_EQ(notifications(), c.restart ? 1 : 0) << what;
    EXPECT_EQ(conditionBits(thisServer_), c.restart ? 0x10 : 0) << what;
  }
}

TEST_F(ServerInstallStateTest, CompletingTwiceRefreshesTheOneNotification) {
  complete({{u"KR_RebootRequired", u"1"}});
  // The values 7 and 9 make the refresh visible: the second completion must bring both back to 0
  // and move the time on by the minute slept.
  exec("UPDATE AdminNotifications SET Error = 7, ErrorInfo = 9");
  kr::machine::sleepMilliseconds(60000);
  complete({{u"KR_RebootRequired", u"1"}});
  EXPECT_EQ(notifications(), 1);
  EXPECT_EQ(integer("SELECT Error + ErrorInfo FROM AdminNotifications"), 0);
  EXPECT_EQ(text("SELECT LastUpdateUTC FROM AdminNotifications").substr(0, 19), "2026-01-15 12:01:00");
}

// Each inserted row matches this server's notification in only one of type and server, so a third
// row must be added. The errors then add up to 5 + 6 + 0 = 11.
TEST_F(ServerInstallStateTest, NotificationsOfOtherServersAndTypesAreLeftAlone) {
  exec("INSERT INTO AdminNotifications(Type, PrinterID, ServiceID, Error, ErrorInfo) VALUES(3, NULL, " +
       std::to_string(otherServer_) + ", 5, 5), (4, NULL, " + std::to_string(thisServer_) + ", 6, 6)");
  complete({{u"KR_RebootRequired", u"1"}});
  EXPECT_EQ(notifications(), 3);
  EXPECT_EQ(integer("SELECT SUM(Error) FROM AdminNotifications"), 11);
}

// Both servers wait for a restart: refreshing this server's notification (the update, not
// the insert) must leave the other server's as it stands, and the other one's notification
// must not count as this server's.
TEST_F(ServerInstallStateTest, WithBothServersNotifiedOnlyThisServersNotificationIsRefreshed) {
  // Both row orders are tried, so that an update which simply took the first row of type 3 would
  // fail in one of them.
  for (const bool thisOneFirst : {true, false}) {
    exec("DELETE FROM AdminNotifications");
    const std::string other = "(3, NULL, " + std::to_string(otherServer_) + ", 5, 5)";
    const std::string mine = "(3, NULL, " + std::to_string(thisServer_) + ", 7, 7)";
    exec("INSERT INTO AdminNotifications(Type, PrinterID, ServiceID, Error, ErrorInfo) VALUES" +
         (thisOneFirst ? mine + ", " + other : other + ", " + mine));
    complete({{u"KR_RebootRequired", u"1"}});
    EXPECT_EQ(notifications(), 2) << thisOneFirst;
    EXPECT_EQ(
        integer("SELECT Error + ErrorInfo FROM AdminNotifications WHERE ServiceID = " + std::to_string(thisServer_)), 0)
        << thisOneFirst;
    EXPECT_EQ(
        integer("SELECT Error + ErrorInfo FROM AdminNotifications WHERE ServiceID = " + std::to_string(otherServer_)),
        10)
        << thisOneFirst;
  }
  // With only the other server's row left, the completion must insert a new one rather than take
  // that row for its own.
  exec("DELETE FROM AdminNotifications WHERE ServiceID = " + std::to_string(thisServer_));
  complete({{u"KR_RebootRequired", u"1"}});
  EXPECT_EQ(integer("SELECT COUNT(*) FROM AdminNotifications WHERE ServiceID = " + std::to_string(thisServer_)), 1);
  EXPECT_EQ(integer("SELECT Error FROM AdminNotifications WHERE ServiceID = " + std::to_string(otherServer_)), 5);
}

// Both actions report success without the database, so the installation can go on. The row keeps
// its first 0x2501 and no notification appears; the registry value and the error in the log are
// the only traces.
TEST_F(ServerInstallStateTest, AnUnreachableDatabaseStillRecordsTheRestartInTheRegistry) {
  takeDatabaseDown();
  EXPECT_EQ(started(), kActionSuccess);
  EXPECT_EQ(complete({{u"KR_RebootRequired", u"1"}}), kActionSuccess);
  EXPECT_EQ(rebootTick(), GetTickCount());
  kr::machine::clearAllFaults();
  EXPECT_EQ(conditionBits(thisServer_), 0x2501);
  EXPECT_EQ(notifications(), 0);
  EXPECT_GE(logCount("- Error: < Database > :"), 1);
}

// With its row inactive the server has no service to update, so neither bits nor notifications
// change. The registry value does not depend on the row and is still written.
TEST_F(ServerInstallStateTest, AComputerWithoutAnActiveRowChangesNoRow) {
  exec("UPDATE Services SET Active = 0 WHERE ServiceID = " + std::to_string(thisServer_));
  EXPECT_EQ(started(), kActionSuccess);
  EXPECT_EQ(complete({{u"KR_RebootRequired", u"1"}}), kActionSuccess);
  EXPECT_EQ(conditionBits(thisServer_), 0x2501);
  EXPECT_EQ(conditionBits(otherServer_), 0x500);
  EXPECT_EQ(notifications(), 0);
  EXPECT_TRUE(rebootTick().has_value());
}

// The result is the same with and without properties, and the row keeps its starting bits.
TEST_F(ServerInstallStateTest, FailInstallByUserEndsTheInstallationAsCancelled) {
  for (const kr::msi::Properties& properties :
       {kr::msi::Properties{}, kr::msi::Properties{{u"KR_RebootRequired", u"1"}, {u"KR_USER", u"x"}}}) {
    kr::test::TestSession session(properties);
    EXPECT_EQ(FailInstallByUser(session), kActionUserExit);
  }
  EXPECT_EQ(conditionBits(thisServer_), 0x2501);
}

}  // namespace
