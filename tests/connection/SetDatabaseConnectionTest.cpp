/*
 * Runs the SetDatabaseConnection custom action with chosen installer properties and checks the
 * registry values it leaves under the product key. The server, catalog and authentication type go
 * in as properties; a SQL Server login also stores a user name and a password protected with that
 * name. Registry contents last for the whole test, so two runs in a row act like a first
 * installation and a later one. Other tests make a step fail or choose the registry view.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "CustomAction.h"
#include "crt/Utf.h"
#include "machine/Faults.h"
#include "machine/RegistryStore.h"
#include "support/TestMachine.h"
#include "system/StoredPassword.h"

KR_CUSTOM_ACTION SetDatabaseConnection(MSIHANDLE install);

namespace {

namespace registry = kr::machine::registry;
using registry::Root;

constexpr const char* kProductKey = "SOFTWARE\\Corvane\\Tallyvane";

class SetDatabaseConnectionTest : public kr::test::MachineTest {
 protected:
  // Each run gets a new session, so properties do not carry over from one run to the next; only
  // the registry does.
  UINT run(kr::msi::Properties properties) {
    kr::test::TestSession session(std::move(properties));
    return SetDatabaseConnection(session);
  }

  // A missing key and a missing value both give nullopt. The default path is the 64-bit view; the
  // 32-bit one must be named in full.
  std::optional<registry::Value> value(const std::string& name, const char* key = kProductKey) {
    const auto id = registry::findPath(db(), Root::LocalMachine, key);
    return id ? registry::getValue(db(), *id, name) : std::nullopt;
  }

  // Type 1 is REG_SZ. The length drops the terminating zero, so a stored empty string of 2 bytes
  // gives an empty text, while a missing value gives nullopt. Tests rely on that difference.
  std::optional<std::u16string> text(const std::string& name) {
    const auto v = value(name);
    if (!v || v->type != 1 || v->data.size() < 2) return std::nullopt;
    return std::u16string(reinterpret_cast<const char16_t*>(v->data.data()), v->data.size() / 2 - 1);
  }

  // Type 4 is REG_DWORD, stored with its lowest byte first. The top byte is widened to unsigned
  // before the shift, because shifting it as an int could reach the sign bit.
  std::optional<std::uint32_t> dword(const std::string& name) {
    const auto v = value(name);
    if (!v || v->type != 4 || v->data.size() != 4) return std::nullopt;
    return v->data[0] | v->data[1] << 8 | v->data[2] << 16 | static_cast<std::uint32_t>(v->data[3]) << 24;
  }

  // A SQL Server login stored by an earlier run.
  void storeEarlierLogin() {
    registry::setString(db(), Root::LocalMachine, kProductKey, "Username", "earlier");
    // Only compared for equality and never opened, so it need not be a real protected password.
    registry::setString(db(), Root::LocalMachine, kProductKey, "Password", "0011");
  }

  // Opens the stored password with the stored user name, as both must match for it to work. The
  // marker text keeps an output that was never written from passing as an empty password.
  std::u16string openedPassword() {
    std::u16string plain = u"(not opened)";
    UnprotectString(text("Password").value_or(u""), text("Username").value_or(u"").c_str(), plain);
    return plain;
  }
};

// The complete SQL Server login that the tests start from; each changes only the properties it is
// about.
const kr::msi::Properties kSqlLogin = {{u"KR_DATABASE_SERVER", u"dbhost\\KRV"},
                                       {u"KR_DATABASE_CATALOG", u"Tallyvane"},
                                       {u"KR_REMOTE_DB_AUTH_TYPE", u"2"},
                                       {u"KR_USER", u"kruser"},
                                       {u"KR_PASSWORD", u"Pa55word"}};

// Works on its own copy, so kSqlLogin stays unchanged and calls can be nested. An absent value
// removes the property, which is a different case from setting it to an empty string.
kr::msi::Properties with(kr::msi::Properties properties, const std::u16string& name,
                         std::optional<std::u16string> value) {
  if (value)
    properties[name] = *value;
  else
    properties.erase(name);
  return properties;
}

TEST_F(SetDatabaseConnectionTest, StoresASqlServerLoginWithItsProtectedPassword) {
  EXPECT_EQ(run(kSqlLogin), kActionSuccess);
  EXPECT_EQ(dword("IsTrusted"), 0u);
  EXPECT_EQ(text("Server"), u"dbhost\\KRV");
  EXPECT_EQ(text("Database"), u"Tallyvane");
  EXPECT_EQ(text("Username"), u"kruser");
  const std::u16string stored = text("Password").value_or(u"");
  // The stored form must be uppercase hex digits and not the typed password. A missing password
  // would also pass these two checks, but not the opening that follows.
  EXPECT_NE(stored, u"Pa55word");
  EXPECT_EQ(stored.find_first_not_of(u"0123456789ABCDEF"), std::u16string::npos);
  EXPECT_EQ(openedPassword(), u"Pa55word");
}

TEST_F(SetDatabaseConnectionTest, TheAuthenticationTypeChoosesTheLogin) {
  struct Case {
    std::optional<std::u16string> type;
    bool sqlLogin;
  };
  // The type is read as a leading number: " 2", "02" and "2abc" all count as 2 and choose the SQL
  // Server login. Text with no leading number, a missing property and other numbers choose the
  // Windows login.
  const std::vector<Case> cases = {{u"2", true},          {u" 2", true}, {u"2abc", true}, {u"1", false}, {u"", false},
                                   {std::nullopt, false}, {u"3", false}, {u"02", true},   {u"x2", false}};
  for (const auto& c : cases) {
    // Stored again for each row, because a row with a SQL Server login overwrites the user name
    // that a Windows row expects to find untouched.
    storeEarlierLogin();
    run(with(kSqlLogin, u"KR_REMOTE_DB_AUTH_TYPE", c.type));
    const std::string what = c.type ? kr::toUtf8(*c.type) : "(absent)";
    EXPECT_EQ(dword("IsTrusted"), c.sqlLogin ? 0u : 1u) << what;
    EXPECT_EQ(text("Username"), c.sqlLogin ? u"kruser" : u"earlier") << what;
    if (!c.sqlLogin) {
      EXPECT_EQ(text("Password"), u"0011") << what;
    }
  }
}

TEST_F(SetDatabaseConnectionTest, SwitchingToAWindowsLoginKeepsTheEarlierSqlLogin) {
  run(kSqlLogin);
  // Comparing the protected text itself shows that the password was left alone.
  const auto stored = text("Password");
  run(with(kSqlLogin, u"KR_REMOTE_DB_AUTH_TYPE", u"1"));
  EXPECT_EQ(dword("IsTrusted"), 1u);
  EXPECT_EQ(text("Username"), u"kruser");
  EXPECT_EQ(text("Password"), stored);
}

TEST_F(SetDatabaseConnectionTest, AnEmptyUserNameIsStoredAndBindsThePassword) {
  run(with(kSqlLogin, u"KR_USER", u""));
  // Two bytes are the terminating zero alone: the value exists and is empty, rather than being
  // skipped.
  EXPECT_EQ(value("Username")->data.size(), 2u);
  EXPECT_EQ(openedPassword(), u"Pa55word");
}

TEST_F(SetDatabaseConnectionTest, TextsAreStoredAsTyped) {
  // The server name keeps its case and its "(LOCAL)" form, and an empty catalog is written as an
  // empty value.
  run(with(with(kSqlLogin, u"KR_DATABASE_SERVER", u"(LOCAL)\\KRV"), u"KR_DATABASE_CATALOG", u""));
  EXPECT_EQ(text("Server"), u"(LOCAL)\\KRV");
  EXPECT_EQ(value("Database")->data.size(), 2u);
}

TEST_F(SetDatabaseConnectionTest, UnderWow64TheValuesLandInThe64BitView) {
  run(kSqlLogin);
  EXPECT_TRUE(value("Server").has_value());
  EXPECT_FALSE(value("Server", "SOFTWARE\\WOW6432Node\\Corvane\\Tallyvane").has_value());
}

// One answer to the WOW64 question serves the whole action: a failing question puts
// every value in the native view, none in the 64-bit one.
TEST_F(SetDatabaseConnectionTest, AsksAboutWow64OnceAndKeepsToTheAnswer) {
  const char* native = "SOFTWARE\\WOW6432Node\\Corvane\\Tallyvane";
  // The fault is good for two uses and one must be left afterwards, so the action asked exactly
  // once. A second question would use it up.
  kr::machine::armFault("IsWow64Process", 5, 2);
  run(kSqlLogin);
  const auto faults = kr::machine::listFaults();
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].remaining, 1);
  EXPECT_FALSE(value("Server").has_value());
  EXPECT_TRUE(value("Server", native).has_value());
  EXPECT_TRUE(value("Password", native).has_value());
}

TEST_F(SetDatabaseConnectionTest, CreatesTheProductKey) {
  // Without this check the test could pass on a key that was already there.
  ASSERT_FALSE(registry::findPath(db(), Root::LocalMachine, kProductKey).has_value());
  run(with(kSqlLogin, u"KR_REMOTE_DB_AUTH_TYPE", u"1"));
  EXPECT_EQ(text("Database"), u"Tallyvane");
}

// The connection is stored whole or not at all: a user name never stands beside a
// password that it cannot open, and the earlier connection stays usable.
TEST_F(SetDatabaseConnectionTest, ALoginThatCannotBeStoredWholeLeavesTheEarlierConnection) {
  // Each row breaks a different part of the login. The server row matters because the login itself
  // is fine there, yet it must not be stored beside the old server.
  const std::u16string tooLong(260, u'x');
  struct Case {
    const char* what;
    kr::msi::Properties properties;
    const char* fault;
  };
  const std::vector<Case> cases = {
      {"protection fails", kSqlLogin, "CryptProtectData"},
      {"password too long", with(kSqlLogin, u"KR_PASSWORD", tooLong), nullptr},
      {"user name too long", with(kSqlLogin, u"KR_USER", tooLong), nullptr},
      {"server too long", with(kSqlLogin, u"KR_DATABASE_SERVER", tooLong), nullptr},
  };
  for (const auto& c : cases) {
    // Puts a good connection in place first, with a server and user name that differ from those of
    // the failing run, so any partial write shows.
    run(with(with(kSqlLogin, u"KR_USER", u"first"), u"KR_DATABASE_SERVER", u"old"));
    const auto password = text("Password");
    // Armed only after the first run, which needs the protection to work, and for a single use.
    if (c.fault) kr::machine::armFault(c.fault, 31, 1);
    // The action reports success even though nothing was stored, so the installation goes on.
    EXPECT_EQ(run(c.properties), kActionSuccess) << c.what;
    EXPECT_EQ(text("Server"), u"old") << c.what;
    EXPECT_EQ(text("Username"), u"first") << c.what;
    EXPECT_EQ(text("Password"), password) << c.what;
    EXPECT_EQ(openedPassword(), u"Pa55word") << c.what;
  }
}

TEST_F(SetDatabaseConnectionTest, AProductKeyThatCannotBeOpenedIsLeftAsItIs) {
  const auto key = registry::ensurePath(db(), Root::LocalMachine, kProductKey);
  // The key exists and can be read, but opening it for writing fails; the action must still report
  // success.
  registry::setAccessRule(db(), key, registry::AccessRule::ReadOnly);
  EXPECT_EQ(run(kSqlLogin), kActionSuccess);
  EXPECT_FALSE(value("Server").has_value());
}

}  // namespace
