// The registry-setting actions through a session, as the installer calls them, checked
// against what the machine's registry holds afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "CustomAction.h"
#include "crt/Utf.h"
#include "machine/Faults.h"
#include "machine/RegistryStore.h"
#include "support/TestMachine.h"
#include "win32/Registry.h"

KR_CUSTOM_ACTION SetIsPrimaryServer(MSIHANDLE install);
KR_CUSTOM_ACTION SetLogLocation(MSIHANDLE install);
KR_CUSTOM_ACTION SetSharedLocation(MSIHANDLE install);
KR_CUSTOM_ACTION SetDirectoryWatcherLocation(MSIHANDLE install);
KR_CUSTOM_ACTION SetIISDefaultURL(MSIHANDLE install);

namespace {

using kr::machine::registry::Root;
using kr::machine::registry::Value;
using kr::test::MachineTest;
using kr::test::TestSession;

using Action = UINT (*)(MSIHANDLE);

// Where the product key lies in the stored registry: the 64-bit view, and the branch a
// 32-bit process sees as its own.
constexpr const char* kProductKey64 = "SOFTWARE\\Corvane\\Tallyvane";
constexpr const char* kProductKey32 = "SOFTWARE\\WOW6432Node\\Corvane\\Tallyvane";
// Expected whenever the port or the folder cannot be used for an address of this computer.
constexpr const char16_t* kDefaultUrl = u"https://localhost:48111/KRVWeb";

class RegistrySettingActionsTest : public MachineTest {
 protected:
  // Asks the stored registry by its full path, without the redirection a 32-bit process is subject
  // to, so the two branches can be told apart.
  bool keyExists(const char* path) {
    return kr::machine::registry::findPath(db(), Root::LocalMachine, path).has_value();
  }

  // Gives nullopt for a missing key as well as for a missing value. A test that needs the
  // difference asks keyExists too.
  std::optional<Value> value(const char* name, const char* key = kProductKey64) {
    const auto id = kr::machine::registry::findPath(db(), Root::LocalMachine, key);
    if (!id) return std::nullopt;
    return kr::machine::registry::getValue(db(), *id, name);
  }

  // A REG_SZ value's text; checks the stored form: terminated, (characters + 1) × 2 bytes.
  std::optional<std::u16string> text(const char* name, const char* key = kProductKey64) {
    const auto stored = value(name, key);
    if (!stored) return std::nullopt;
    EXPECT_EQ(stored->type, REG_SZ) << name;
    EXPECT_GE(stored->data.size(), 2u) << name;
    EXPECT_EQ(stored->data.size() % 2, 0u) << name;
    // The store holds bytes, so they are copied into UTF-16 units: 6 bytes become 3 units, the
    // last of them the terminator.
    std::u16string chars(stored->data.size() / 2, u'\0');
    std::memcpy(chars.data(), stored->data.data(), chars.size() * 2);
    EXPECT_EQ(chars.back(), u'\0') << name << " is not terminated";
    // The first zero has to be the last unit. For "AB" that is index 2 of 3 units; an earlier zero
    // would mean that the text was cut or padded.
    EXPECT_EQ(chars.find(u'\0'), chars.size() - 1) << name << " holds a zero before its end";
    // Drops the terminator, so that callers compare with plain text.
    chars.pop_back();
    return chars;
  }

  // Looks in the 64-bit branch only. The result is nullopt when nothing was written, which differs
  // from a stored 0, so an expected 0 proves that a zero was written.
  std::optional<DWORD> dword(const char* name) {
    const auto stored = value(name);
    if (!stored) return std::nullopt;
    EXPECT_EQ(stored->type, REG_DWORD);
    EXPECT_EQ(stored->data.size(), 4u);
    DWORD number = 0;
    std::memcpy(&number, stored->data.data(), 4);
    return number;
  }

  // Each call has a session of its own that ends after the action returns. The machine belongs to
  // the test, so what one run writes is still in the registry for the next.
  UINT run(Action action, kr::msi::Properties properties) {
    TestSession session(std::move(properties));
    return action(session);
  }
};

std::string utf8(const std::u16string& text) { return kr::toUtf8(text); }

TEST_F(RegistrySettingActionsTest, PrimaryServerFlagFollowsTheIntegerValueOfTheSetupType) {
  struct Case {
    std::u16string type;
    DWORD expected;
  };
  // The number at the start of the text decides, and only the value 1 sets the flag: " 1", "+1",
  // "01" and "1abc" all read as 1, while "11" is eleven and gives 0. Text without a number counts
  // as 0. The last case has 1 + 254 = 255 characters, the longest type that is still read.
  const Case cases[] = {
      {u"1", 1},    {u"2", 0},   {u" 1", 1}, {u"+1", 1}, {u"01", 1},
      {u"1abc", 1}, {u"abc", 0}, {u"-1", 0}, {u"11", 0}, {u"1" + std::u16string(254, u'x'), 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(SetIsPrimaryServer, {{u"KR_SETUP_GLOBAL_TYPE", c.type}}), 0u);
    EXPECT_EQ(dword("SetPrimaryOnNextServiceStart"), c.expected) << utf8(c.type.substr(0, 10));
  }
}

TEST_F(RegistrySettingActionsTest, PrimaryServerFlagStaysWhenTheSetupTypeIsMissingOrTooLong) {
  EXPECT_EQ(run(SetIsPrimaryServer, {}), 0u);
  EXPECT_FALSE(keyExists(kProductKey64)) << "an absent setup type must not touch the registry";

  // Stores a 1 that the runs below must leave alone. An empty type taken as the number 0 would
  // overwrite it.
  ASSERT_EQ(run(SetIsPrimaryServer, {{u"KR_SETUP_GLOBAL_TYPE", u"1"}}), 0u);
  // The second type has 1 + 255 = 256 characters, one more than the longest that is accepted.
  for (const std::u16string& type : {std::u16string(), u"1" + std::u16string(255, u'x')}) {
    EXPECT_EQ(run(SetIsPrimaryServer, {{u"KR_SETUP_GLOBAL_TYPE", type}}), 0u);
    EXPECT_EQ(dword("SetPrimaryOnNextServiceStart"), 1u) << type.size() << " characters";
  }
}

TEST_F(RegistrySettingActionsTest, FolderPropertiesAreCopiedExactlyAsRead) {
  // Two actions that treat their input alike and differ only in the property they read and the
  // registry value they write, so both go through the same cases.
  struct Twin {
    Action action;
    const char16_t* property;
    const char* value;
  };
  const Twin twins[] = {{SetLogLocation, u"KR_LOGS_FOLDER", "LogLocation"},
                        {SetSharedLocation, u"KR_SHARED_FOLDER", "Common"}};
  struct Case {
    // nullopt leaves the property undefined in the session, which is not the same input as a
    // property set to empty text.
    std::optional<std::u16string> property;
    std::u16string expected;
  };
  const std::u16string longest(259, u'L');
  const Case cases[] = {
      {u"D:\\Logs", u"D:\\Logs"},
      {u"  C:\\With Blanks\\ ", u"  C:\\With Blanks\\ "},
      {u"\\\\server\\share\\", u"\\\\server\\share\\"},
      {u"C:\\Ünïcode\\日本", u"C:\\Ünïcode\\日本"},
      {longest, longest},
      // Too long for the action's buffer: the cut, terminated copy the read leaves.
      {longest + u"XYZ", longest},
      // Absent: an empty text, which the logging takes as its default folder.
      {std::nullopt, u""},
  };
  for (const auto& twin : twins) {
    for (const auto& c : cases) {
      kr::msi::Properties properties;
      if (c.property) properties[twin.property] = *c.property;
      EXPECT_EQ(run(twin.action, properties), 0u);
      EXPECT_EQ(text(twin.value), c.expected) << twin.value << " from " << utf8(c.property.value_or(u"(absent)"));
    }
    // Relies on the absent folder being the last case, as the value it wrote is still stored here.
    // One UTF-16 zero makes the 2 bytes, so a case added to the table has to go before that one.
    EXPECT_EQ(value(twin.value)->data.size(), 2u) << "an empty text is written as its terminator alone";
  }
}

TEST_F(RegistrySettingActionsTest, WatchedFolderIsTheImportFolderUnderTheApplicationFolder) {
  struct Case {
    std::optional<std::u16string> appDir;
    std::u16string expected;
  };
  // 3 + 255 + 1 = 259 characters, the most that is read of APPDIR.
  const std::u16string longest = u"C:\\" + std::u16string(255, u'a') + u"\\";
  // The folder name is joined to the text as read, and no separator is put in: "C:\Tallyvane"
  // gives "C:\TallyvaneXMLImportDirectory". An absent APPDIR leaves the bare name. A longer APPDIR
  // is cut to 259 characters before the 18 of the name follow, so the result can be 277 characters
  // long and must not be cut again.
  const Case cases[] = {
      {u"C:\\Program Files (x86)\\Tallyvane\\", u"C:\\Program Files (x86)\\Tallyvane\\XMLImportDirectory"},
      {u"C:\\Tallyvane", u"C:\\TallyvaneXMLImportDirectory"},
      {std::nullopt, u"XMLImportDirectory"},
      {longest, longest + u"XMLImportDirectory"},
      {longest + u"more", longest + u"XMLImportDirectory"},
  };
  for (const auto& c : cases) {
    kr::msi::Properties properties;
    if (c.appDir) properties[u"APPDIR"] = *c.appDir;
    EXPECT_EQ(run(SetDirectoryWatcherLocation, properties), 0u);
    EXPECT_EQ(text("FileWatcherDir"), c.expected) << utf8(c.appDir.value_or(u"(absent)").substr(0, 40));
  }
}

TEST_F(RegistrySettingActionsTest, PortalAddressNamesThisComputerWhenPortAndFolderAreGiven) {
  struct Case {
    std::optional<std::u16string> port;
    std::optional<std::u16string> folder;
    std::u16string expected;
  };
  // The port is the number at the start of its text, so "8443x" and " +8443" both give 8443, and
  // the address shows the number instead of the text. Zero, a negative number or no number leads
  // to the default address. The folder goes in unchanged, slashes included. Unlike the folder
  // actions, this one does not use a cut value: a port text of 3 + 257 = 260 characters is dropped
  // although it begins with 443, and a folder may have 259 characters but not 260.
  const Case cases[] = {
      {u"443", u"Portal", u"https://PC01:443/Portal"},
      {u"8443x", u"Portal", u"https://PC01:8443/Portal"},
      {u" +8443", u"Portal", u"https://PC01:8443/Portal"},
      {u"70000", u"Portal", u"https://PC01:70000/Portal"},
      {u"443", u"a/b\\c/", u"https://PC01:443/a/b\\c/"},
      {u"0", u"Portal", kDefaultUrl},
      {u"-5", u"Portal", kDefaultUrl},
      {u"abc", u"Portal", kDefaultUrl},
      {std::nullopt, u"Portal", kDefaultUrl},
      {u"443", std::nullopt, kDefaultUrl},
      {std::nullopt, std::nullopt, kDefaultUrl},
      {u"443" + std::u16string(257, u' '), u"Portal", kDefaultUrl},
      {u"443", std::u16string(260, u'p'), kDefaultUrl},
      {u"443", std::u16string(259, u'p'), u"https://PC01:443/" + std::u16string(259, u'p')},
  };
  for (const auto& c : cases) {
    kr::msi::Properties properties;
    // An absent port or folder stays undefined instead of being set to empty text.
    if (c.port) properties[u"KR_WEB_PORT_SSL"] = *c.port;
    if (c.folder) properties[u"KR_WEB_VIR_DIR"] = *c.folder;
    EXPECT_EQ(run(SetIISDefaultURL, properties), 0u);
    EXPECT_EQ(text("DefaultURL"), c.expected)
        << "port " << utf8(c.port.value_or(u"(absent)")) << ", folder " << utf8(c.folder.value_or(u"(absent)"));
  }
}

// Each action with properties that make it write, and the value it writes.
struct Writer {
  Action action;
  kr::msi::Properties properties;
  const char* value;
};

// The tests of registry views, access rules and elevation below all loop over this list, so an
// action added here is covered by each of them. The properties must be good enough to make the
// action write, or the checks that nothing was written would prove nothing.
std::vector<Writer> allWriters() {
  return {{SetIsPrimaryServer, {{u"KR_SETUP_GLOBAL_TYPE", u"1"}}, "SetPrimaryOnNextServiceStart"},
          {SetLogLocation, {{u"KR_LOGS_FOLDER", u"D:\\Logs"}}, "LogLocation"},
          {SetSharedLocation, {{u"KR_SHARED_FOLDER", u"D:\\Common"}}, "Common"},
          {SetDirectoryWatcherLocation, {{u"APPDIR", u"C:\\App\\"}}, "FileWatcherDir"},
          {SetIISDefaultURL, {{u"KR_WEB_PORT_SSL", u"443"}, {u"KR_WEB_VIR_DIR", u"Portal"}}, "DefaultURL"}};
}

TEST_F(RegistrySettingActionsTest, ValuesLandInThe64BitViewOfTheProductKeyUnderWow64) {
  // The key must be missing at the start, so that its presence afterwards is the work of the
  // actions.
  ASSERT_FALSE(keyExists(kProductKey64));
  for (const auto& writer : allWriters()) {
    EXPECT_EQ(run(writer.action, writer.properties), 0u);
    EXPECT_TRUE(value(writer.value, kProductKey64)) << writer.value;
  }
  // A 32-bit process that opens the key without asking for the 64-bit view is redirected to this
  // branch by Windows, so its absence shows that every writer asked for that view.
  EXPECT_FALSE(keyExists(kProductKey32)) << "nothing may go to the redirected 32-bit branch";
}

TEST_F(RegistrySettingActionsTest, ValuesLandInTheNativeViewOutsideWow64) {
  // The process now counts as native, and its own view is the plain SOFTWARE branch. The values
  // belong at the same path as under WOW64, but are reached without crossing from one view to the
  // other.
  testMachine_.machine().overrideFact("process.wow64", "0");
  for (const auto& writer : allWriters()) {
    EXPECT_EQ(run(writer.action, writer.properties), 0u);
    EXPECT_TRUE(value(writer.value, kProductKey64)) << writer.value;
  }
  EXPECT_FALSE(keyExists(kProductKey32));
}

TEST_F(RegistrySettingActionsTest, FailedWow64QueryCountsAsNotUnderWow64) {
  // The process is a 32-bit one, so its native view is the redirected branch.
  kr::machine::armFault("IsWow64Process", 5);
  // The fault is armed without a count, because the query has to fail for every writer in the loop
  // and not just for the first.
  for (const auto& writer : allWriters()) {
    EXPECT_EQ(run(writer.action, writer.properties), 0u);
    EXPECT_TRUE(value(writer.value, kProductKey32)) << writer.value;
  }
  // After a failed query no writer may ask for the 64-bit view, so the key is not created there.
  EXPECT_FALSE(keyExists(kProductKey64));
}

TEST_F(RegistrySettingActionsTest, KeyThatCannotBeOpenedForWritingGetsNothingAndTheActionSucceeds) {
  using kr::machine::registry::AccessRule;
  for (const AccessRule rule : {AccessRule::ReadOnly, AccessRule::Denied}) {
    // The rule is attached to a key, so the key has to exist first. In the second round the path
    // is already there and ReadOnly is replaced by Denied.
    const auto key = kr::machine::registry::ensurePath(db(), Root::LocalMachine, kProductKey64);
    kr::machine::registry::setAccessRule(db(), key, rule);
    for (const auto& writer : allWriters()) {
      EXPECT_EQ(run(writer.action, writer.properties), 0u);
      EXPECT_FALSE(value(writer.value)) << writer.value;
    }
  }
}

TEST_F(RegistrySettingActionsTest, ProcessThatIsNotElevatedCannotCreateTheKeyAndTheActionSucceeds) {
  // Creating a key under the local machine root takes administrator rights, and the key does not
  // exist yet, so each action fails at that step and still has to return 0.
  testMachine_.machine().overrideFact("process.elevated", "0");
  for (const auto& writer : allWriters()) {
    EXPECT_EQ(run(writer.action, writer.properties), 0u);
    EXPECT_FALSE(keyExists(kProductKey64)) << writer.value;
  }
}

TEST_F(RegistrySettingActionsTest, RunningAgainOverwritesTheValueAndKeepsTheOthers) {
  // A neighbouring value in the same key, which must survive both writes of the log folder.
  ASSERT_EQ(run(SetSharedLocation, {{u"KR_SHARED_FOLDER", u"D:\\Common"}}), 0u);
  // Longer than the text that follows it. If the second write left a tail of the first behind,
  // text() would find a zero before the end.
  ASSERT_EQ(run(SetLogLocation, {{u"KR_LOGS_FOLDER", u"D:\\First\\Much\\Longer\\Folder"}}), 0u);
  ASSERT_EQ(run(SetLogLocation, {{u"KR_LOGS_FOLDER", u"D:\\Second"}}), 0u);
  EXPECT_EQ(text("LogLocation"), u"D:\\Second");
  EXPECT_EQ(text("Common"), u"D:\\Common");
}

}  // namespace
