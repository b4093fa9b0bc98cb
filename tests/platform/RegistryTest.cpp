/*
 * Drives the emulated registry through the Windows calls and checks the outcome twice: by what the
 * calls return, and by looking straight into the machine's store. The two sides name keys
 * differently, because the process counts as 32-bit by default and its HKEY_LOCAL_MACHINE\SOFTWARE
 * keys are stored under SOFTWARE\WOW6432Node. Tests that need another view set a flag or change
 * the process.wow64 fact. Refusals come from three sources: the access a handle was opened with,
 * the access rule of a key, and whether the process is elevated.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine/Journal.h"
#include "machine/RegistryStore.h"
#include "support/TestMachine.h"
#include "win32/Registry.h"

namespace {

using kr::machine::registry::AccessRule;
using kr::machine::registry::Root;
namespace registry = kr::machine::registry;

class RegistryTest : public kr::test::MachineTest {
 protected:
  // Hands back the status unchecked, for tests that expect a refusal as well as those that expect
  // success.
  LSTATUS create(const char16_t* path, REGSAM access, HKEY& key, DWORD* disposition = nullptr) {
    return RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key,
                           disposition);
  }

  // A failure is recorded but does not stop the test, which then gets a null key. The caller
  // closes the key.
  HKEY createOrFail(const char16_t* path, REGSAM access = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    EXPECT_EQ(create(path, access, key), ERROR_SUCCESS);
    return key;
  }

  // The size passed is in bytes and counts the terminator: "PC01" is stored as (4 + 1) * 2 = 10
  // bytes.
  static LSTATUS setText(HKEY key, const char16_t* name, const std::u16string& text) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
  }

  // Takes the path as stored, with no redirection, so callers spell out WOW6432Node where they
  // expect it.
  bool storedAt(const std::string& path) { return registry::findPath(db(), Root::LocalMachine, path).has_value(); }
};

TEST_F(RegistryTest, CreateReportsWhetherTheKeyWasNewAndOpenFindsIt) {
  DWORD disposition = 0;
  HKEY key = nullptr;
  ASSERT_EQ(create(u"SOFTWARE\\Corvane\\Tallyvane", KEY_ALL_ACCESS, key, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(key);
  ASSERT_EQ(create(u"SOFTWARE\\Corvane\\Tallyvane", KEY_READ, key, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);

  HKEY opened = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\CORVANE\\tallyvane", 0, KEY_READ, &opened), ERROR_SUCCESS);
  EXPECT_NE(opened, nullptr);
  EXPECT_EQ(RegCloseKey(opened), ERROR_SUCCESS);
}

TEST_F(RegistryTest, OpeningAMissingKeyFailsAndCreatesNothing) {
  // Starts as a non-null value to show that a failed open sets the result to null.
  HKEY key = reinterpret_cast<HKEY>(0x1234);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Missing\\Key", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  // Looks in the 32-bit branch, since that is where the key would have been created for this
  // process.
  EXPECT_FALSE(storedAt("SOFTWARE\\WOW6432Node\\Missing"));
}

// A leading backslash and an empty part between two backslashes both make a path malformed. An
// open without a place for the resulting handle is refused as well.
TEST_F(RegistryTest, MalformedPathsAndArgumentsAreRefused) {
  HKEY key = nullptr;
  EXPECT_EQ(create(u"\\SOFTWARE\\X", KEY_ALL_ACCESS, key), ERROR_BAD_PATHNAME);
  EXPECT_EQ(create(u"SOFTWARE\\\\X", KEY_ALL_ACCESS, key), ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, QueryFollowsTheBufferAndSizeConventions) {
  HKEY key = createOrFail(u"SOFTWARE\\Corvane\\Tallyvane");
  ASSERT_EQ(setText(key, u"LogLocation", u"D:\\Logs"), ERROR_SUCCESS);
  // "D:\Logs" has seven characters; with the terminator that is 8 * 2 = 16 bytes.
  const DWORD needed = 8 * sizeof(WCHAR);

  DWORD type = 0;
  DWORD size = 0;
  // With no data buffer the call only reports type and size, and counts as a success.
  EXPECT_EQ(RegQueryValueExW(key, u"LogLocation", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, needed);

  BYTE data[64];
  std::memset(data, 0xAA, sizeof data);
  // One byte short, 15 for a value of 16: the call fails with ERROR_MORE_DATA and still sets the
  // size to what is needed, so a caller can retry with a larger buffer.
  size = needed - 1;
  EXPECT_EQ(RegQueryValueExW(key, u"LogLocation", nullptr, &type, data, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, needed);

  size = needed;
  EXPECT_EQ(RegQueryValueExW(key, u"LOGLOCATION", nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, needed);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data)), u"D:\\Logs");
  // The buffer was filled with 0xAA beforehand, so the byte after the sixteenth would show an
  // overrun.
  EXPECT_EQ(data[needed], 0xAA) << "nothing is written past the value";

  size = sizeof data;
  EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, &type, data, &size), ERROR_FILE_NOT_FOUND);
  // A buffer without a size is refused because its length is unknown. Leaving out all outputs, as
  // in the next call, is allowed and merely tells whether the value exists.
  EXPECT_EQ(RegQueryValueExW(key, u"LogLocation", nullptr, &type, data, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExW(key, u"LogLocation", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  DWORD reserved = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"LogLocation", &reserved, &type, data, &size), ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

TEST_F(RegistryTest, ValuesKeepTheirTypeBytesAndFirstSpelling) {
  HKEY key = createOrFail(u"SOFTWARE\\Corvane\\Tallyvane");
  const DWORD level = 3;
  ASSERT_EQ(RegSetValueExW(key, u"LogLevel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&level), 4), ERROR_SUCCESS);
  const DWORD changed = 0x01020304;
  // Differs from the first name only in case, so it replaces the data of the same value and adds
  // no second one.
  ASSERT_EQ(RegSetValueExW(key, u"LOGLEVEL", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&changed), 4), ERROR_SUCCESS);
  // A null name means the key's default value, which the query below reaches with an empty name.
  // Null data is accepted here because the size is 0.
  ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);

  DWORD type = 0;
  DWORD read = 0;
  DWORD size = sizeof read;
  EXPECT_EQ(RegQueryValueExW(key, u"loglevel", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(read, changed);
  // Starts above zero so that the 0 found afterwards must have been set by the call.
  size = 10;
  EXPECT_EQ(RegQueryValueExW(key, u"", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(size, 0u);

  std::vector<std::string> names;
  const auto stored = registry::findPath(db(), Root::LocalMachine, "SOFTWARE\\WOW6432Node\\Corvane\\Tallyvane");
  for (const auto& value : registry::values(db(), *stored)) names.push_back(value.name);
  // LogLevel keeps the spelling of its first write although the second wrote LOGLEVEL; the default
  // value is listed under an empty name.
  EXPECT_EQ(names, (std::vector<std::string>{"", "LogLevel"}));
  // Null data with a size of 4 promises bytes that are not there and is refused.
  EXPECT_EQ(RegSetValueExW(key, u"Bad", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
  RegCloseKey(key);
}

// Case matching pairs single characters, so ö equals Ö and é equals É, but ß is never widened to
// SS. "GRÖSSE" therefore makes a new key beside "Größe", while "GRÖßE" opens the existing one.
TEST_F(RegistryTest, NamesMatchWithoutRegardToCaseBeyondAToZ) {
  HKEY key = createOrFail(u"SOFTWARE\\Größe\\Émile");
  ASSERT_EQ(setText(key, u"Ärger", u"first"), ERROR_SUCCESS);
  RegCloseKey(key);
  DWORD disposition = 0;
  ASSERT_EQ(create(u"SOFTWARE\\GRÖSSE\\émile", KEY_ALL_ACCESS, key, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY) << "ß and SS are different names";
  RegCloseKey(key);

  ASSERT_EQ(create(u"software\\GRÖßE\\ÉMILE", KEY_ALL_ACCESS, key, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  ASSERT_EQ(setText(key, u"ÄRGER", u"second"), ERROR_SUCCESS);
  WCHAR data[16];
  DWORD size = sizeof data;
  EXPECT_EQ(RegQueryValueExW(key, u"ärger", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(data), u"second");
  RegCloseKey(key);
  const auto stored = registry::findPath(db(), Root::LocalMachine, "SOFTWARE\\WOW6432Node\\Größe\\Émile");
  ASSERT_TRUE(stored);
  ASSERT_EQ(registry::values(db(), *stored).size(), 1u);
  // Both writes and the lookup used different cases of the name, yet one value exists, under its
  // first spelling.
  EXPECT_EQ(registry::values(db(), *stored)[0].name, "Ärger");
}

TEST_F(RegistryTest, ClosedAndUnknownHandlesAreInvalid) {
  HKEY key = createOrFail(u"SOFTWARE\\Corvane\\Tallyvane");
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  BYTE data[8];
  DWORD size = sizeof data;
  // A handle that was valid until it was closed, null, and a number that belongs to no root or
  // open key. Reading, writing, opening a subkey and closing must all refuse each of them, so
  // closing a key twice is an error.
  const HKEY handles[] = {key, nullptr, reinterpret_cast<HKEY>(0x80000010u)};
  for (HKEY handle : handles) {
    SCOPED_TRACE(reinterpret_cast<std::uintptr_t>(handle));
    EXPECT_EQ(RegQueryValueExW(handle, u"X", nullptr, nullptr, data, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(setText(handle, u"X", u"y"), ERROR_INVALID_HANDLE);
    HKEY sub = nullptr;
    EXPECT_EQ(RegOpenKeyExW(handle, u"Sub", 0, KEY_READ, &sub), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(handle), ERROR_INVALID_HANDLE);
  }
}

// What counts is the access asked for when the handle was opened, not what the key would permit.
// Two handles to the same key differ: the KEY_READ one can query but not set, and the
// KEY_SET_VALUE one can set but not query.
TEST_F(RegistryTest, AHandleDoesOnlyWhatItsAccessAllows) {
  RegCloseKey(createOrFail(u"SOFTWARE\\Corvane\\Tallyvane"));
  HKEY reader = createOrFail(u"SOFTWARE\\Corvane\\Tallyvane", KEY_READ);
  EXPECT_EQ(setText(reader, u"Server", u"PC01"), ERROR_ACCESS_DENIED);
  HKEY writer = createOrFail(u"SOFTWARE\\Corvane\\Tallyvane", KEY_SET_VALUE);
  EXPECT_EQ(setText(writer, u"Server", u"PC01"), ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(writer, u"Server", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegQueryValueExW(reader, u"Server", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  RegCloseKey(reader);
  RegCloseKey(writer);
}

// A read-only key opens for reading, but asking for any write access fails the whole open instead
// of granting less. Creating a child under it is refused even when only KEY_READ is wanted for the
// child, since the parent would change. A denied key cannot even be read.
TEST_F(RegistryTest, AccessRulesOfKeysRefuseWhatTheyForbid) {
  struct Case {
    AccessRule rule;
    REGSAM access;
    bool createsSubkey;
    LSTATUS expected;
  } const cases[] = {
      {AccessRule::ReadOnly, KEY_READ, false, ERROR_SUCCESS},
      {AccessRule::ReadOnly, KEY_ALL_ACCESS, false, ERROR_ACCESS_DENIED},
      {AccessRule::ReadOnly, KEY_SET_VALUE, false, ERROR_ACCESS_DENIED},
      {AccessRule::ReadOnly, KEY_READ, true, ERROR_ACCESS_DENIED},
      {AccessRule::Denied, KEY_READ, false, ERROR_ACCESS_DENIED},
      {AccessRule::Normal, KEY_ALL_ACCESS, true, ERROR_SUCCESS},
  };
  const auto id = registry::ensurePath(db(), Root::LocalMachine, "SOFTWARE\\WOW6432Node\\Locked");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.rule) << " access " << std::hex << c.access);
    registry::setAccessRule(db(), id, c.rule);
    HKEY key = nullptr;
    EXPECT_EQ(create(c.createsSubkey ? u"SOFTWARE\\Locked\\Child" : u"SOFTWARE\\Locked", c.access, key), c.expected);
    // A refused call must leave no handle, so key is null in exactly the refused cases.
    EXPECT_EQ(key != nullptr, c.expected == ERROR_SUCCESS);
    if (key) RegCloseKey(key);
    registry::deleteTree(db(), *registry::findPath(db(), Root::LocalMachine, "SOFTWARE\\WOW6432Node\\Locked"));
    registry::ensurePath(db(), Root::LocalMachine, "SOFTWARE\\WOW6432Node\\Locked");
  }
}

TEST_F(RegistryTest, AProcessThatIsNotElevatedReadsButCannotChangeTheMachineHive) {
  RegCloseKey(createOrFail(u"SOFTWARE\\Corvane\\Tallyvane"));
  // From here on the process is not elevated; the key above had to be created before this.
  testMachine_.machine().overrideFact("process.elevated", "0");
  HKEY key = nullptr;
  EXPECT_EQ(create(u"SOFTWARE\\Corvane\\Tallyvane", KEY_ALL_ACCESS, key), ERROR_ACCESS_DENIED);
  // KEY_READ alone does not help here, because the key does not exist and creating it would change
  // the machine hive.
  EXPECT_EQ(create(u"SOFTWARE\\Corvane\\New", KEY_READ, key), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(storedAt("SOFTWARE\\WOW6432Node\\Corvane\\New"));
  // The root key itself needs no opening, so the check has to happen on the write too.
  EXPECT_EQ(setText(HKEY_LOCAL_MACHINE, u"X", u"y"), ERROR_ACCESS_DENIED);
  ASSERT_EQ(create(u"SOFTWARE\\Corvane\\Tallyvane", KEY_READ, key), ERROR_SUCCESS);
  RegCloseKey(key);

  HKEY user = nullptr;
  // The user's own hive stays writable without elevation.
  EXPECT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Corvane", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &user, nullptr),
      ERROR_SUCCESS);
  EXPECT_EQ(setText(user, u"X", u"y"), ERROR_SUCCESS);
  RegCloseKey(user);
}

// Without a flag the process decides: with wow64 "1" SOFTWARE leads to WOW6432Node, with "0" it
// does not. A view flag overrides the process in either direction. SYSTEM is not redirected, and a
// path that already names WOW6432Node is not redirected a second time.
TEST_F(RegistryTest, ViewsFollowTheProcessAndTheViewFlags) {
  struct Case {
    const char* wow64;
    const char16_t* path;
    REGSAM flags;
    const char* stored;
  } const cases[] = {
      {"1", u"SOFTWARE\\Corvane\\Tallyvane", 0, "SOFTWARE\\WOW6432Node\\Corvane\\Tallyvane"},
      {"1", u"SOFTWARE\\Corvane\\Tallyvane", KEY_WOW64_64KEY, "SOFTWARE\\Corvane\\Tallyvane"},
      {"1", u"SOFTWARE\\Corvane\\Tallyvane", KEY_WOW64_32KEY, "SOFTWARE\\WOW6432Node\\Corvane\\Tallyvane"},
      {"0", u"SOFTWARE\\Corvane\\Tallyvane", 0, "SOFTWARE\\Corvane\\Tallyvane"},
      {"0", u"SOFTWARE\\Corvane\\Tallyvane", KEY_WOW64_32KEY, "SOFTWARE\\WOW6432Node\\Corvane\\Tallyvane"},
      {"1", u"SYSTEM\\Corvane", 0, "SYSTEM\\Corvane"},
      {"1", u"SOFTWARE\\WOW6432Node\\Corvane", 0, "SOFTWARE\\WOW6432Node\\Corvane"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    testMachine_.machine().overrideFact("process.wow64", c.wow64);
    HKEY key = createOrFail(c.path, KEY_ALL_ACCESS | c.flags);
    ASSERT_EQ(setText(key, u"Marker", u"here"), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(registry::getString(db(), Root::LocalMachine, c.stored, "Marker"), "here");
    // Several rows share a stored path, so a Marker left by one row could make a later row pass by
    // mistake.
    registry::deleteTree(db(), *registry::findPath(db(), Root::LocalMachine, c.stored));
  }
}

// The path "Corvane" does not mention SOFTWARE, so the view has to come from the parent handle.
// The parent was opened with KEY_READ only, which does not stop a subkey from being created under
// it.
TEST_F(RegistryTest, SubkeysOpenedFromAHandleStayInItsView) {
  HKEY software = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &software), ERROR_SUCCESS);
  HKEY product = nullptr;
  ASSERT_EQ(RegCreateKeyExW(software, u"Corvane", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &product, nullptr),
            ERROR_SUCCESS);
  EXPECT_TRUE(storedAt("SOFTWARE\\WOW6432Node\\Corvane"));
  EXPECT_FALSE(storedAt("SOFTWARE\\Corvane"));
  RegCloseKey(product);
  RegCloseKey(software);
}

TEST_F(RegistryTest, WritesAreJournalledWithPasswordsMasked) {
  std::vector<std::string> lines;
  kr::machine::setJournalListener(
      [&](const std::string& kind, const std::string& text) { lines.push_back(kind + ": " + text); });
  // Opening and closing the key adds no journal line: the three expected lines match the three
  // values set.
  HKEY key = createOrFail(u"SOFTWARE\\Corvane\\Tallyvane", KEY_ALL_ACCESS | KEY_WOW64_64KEY);
  const DWORD level = 3;
  ASSERT_EQ(setText(key, u"Server", u"PC01\\KRV"), ERROR_SUCCESS);
  ASSERT_EQ(setText(key, u"Password", u"0123ABCD"), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"LogLevel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&level), 4), ERROR_SUCCESS);
  RegCloseKey(key);
  // The listener holds a reference to lines and must be removed before that vector goes out of
  // scope.
  kr::machine::setJournalListener(nullptr);
  // Lines show the full key path, the type and the value, with numbers in hex. The eight-character
  // password appears as ten stars, so the mask does not give away its length.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "registry: HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Tallyvane\\Server = REG_SZ PC01\\KRV",
                       "registry: HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Tallyvane\\Password = REG_SZ **********",
                       "registry: HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Tallyvane\\LogLevel = REG_DWORD 0x3",
                   }));
}

}  // namespace
