/*
 * Checks how the product's registry key is opened, and created if absent, in the two views that
 * Windows gives a 32-bit process under WOW64. The tests open keys through OpenSoftwareKey and then
 * look straight into the simulated registry by full path, which shows in which view a key really
 * landed. Facts and armed faults on the machine decide whether the process runs under WOW64 and
 * whether it is elevated.
 */
#include <gtest/gtest.h>

#include <string>

#include "machine/Faults.h"
#include "machine/RegistryStore.h"
#include "support/TestMachine.h"
#include "system/SoftwareKey.h"

namespace {

namespace registry = kr::machine::registry;
using registry::Root;

// The native view of a 32-bit process is redirected below WOW6432Node, while the 64-bit view
// reaches the plain path.
constexpr const char* k32BitProductKey = "SOFTWARE\\WOW6432Node\\Corvane\\Tallyvane";
constexpr const char* k64BitProductKey = "SOFTWARE\\Corvane\\Tallyvane";

class SoftwareKeyTest : public kr::test::MachineTest {
 protected:
  // Searches the store itself, without redirection, so the path has to name the view.
  bool exists(const char* path) { return registry::findPath(db(), Root::LocalMachine, path).has_value(); }
  void setFact(const char* name, const char* value) { testMachine_.machine().overrideFact(name, value); }

  // The size is in bytes and includes the closing zero, as REG_SZ needs: D:\Logs has 7 characters,
  // so (7 + 1) * 2 = 16 bytes are passed.
  static LSTATUS setText(HKEY key, const char16_t* name, const std::u16string& text) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
  }
};

TEST_F(SoftwareKeyTest, CreatesTheAbsentKeyInTheViewAskedFor) {
  const struct {
    bool forWriting;
    int view;
    const char* created;
    const char* untouched;
  } cases[] = {
      {false, kNativeRegistryView, k32BitProductKey, k64BitProductKey},
      {true, kNativeRegistryView, k32BitProductKey, k64BitProductKey},
      {false, k64BitRegistryView, k64BitProductKey, k32BitProductKey},
      {true, k64BitRegistryView, k64BitProductKey, k32BitProductKey},
  };
  // The cases share one machine and the first two create the same key, so each case has to remove
  // what it made before the next can show a creation.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "writing " << c.forWriting << " view " << c.view);
    HKEY key = nullptr;
    ASSERT_TRUE(OpenSoftwareKey(kProductSubKey, c.forWriting, c.view, key));
    EXPECT_TRUE(exists(c.created));
    EXPECT_FALSE(exists(c.untouched));
    // Opening for reading creates an absent key too, but the handle given back must still refuse
    // writes.
    EXPECT_EQ(setText(key, u"LogLocation", u"D:\\Logs"), c.forWriting ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    registry::deleteTree(db(), *registry::findPath(db(), Root::LocalMachine, "SOFTWARE\\Corvane"));
    registry::deleteTree(db(), *registry::findPath(db(), Root::LocalMachine, "SOFTWARE\\WOW6432Node\\Corvane"));
  }
}

TEST_F(SoftwareKeyTest, TheTwoViewsUnderWow64AreTwoKeys) {
  HKEY native = nullptr;
  HKEY wide = nullptr;
  ASSERT_TRUE(OpenSoftwareKey(kProductSubKey, true, kNativeRegistryView, native));
  ASSERT_TRUE(OpenSoftwareKey(kProductSubKey, true, k64BitRegistryView, wide));
  ASSERT_EQ(setText(native, u"Server", u"thirty-two"), ERROR_SUCCESS);
  ASSERT_EQ(setText(wide, u"Server", u"sixty-four"), ERROR_SUCCESS);
  // Read by full path after both writes: had the views been one key, the second text would have
  // replaced the first.
  EXPECT_EQ(registry::getString(db(), Root::LocalMachine, k32BitProductKey, "Server"), "thirty-two");
  EXPECT_EQ(registry::getString(db(), Root::LocalMachine, k64BitProductKey, "Server"), "sixty-four");
  RegCloseKey(native);
  RegCloseKey(wide);
}

TEST_F(SoftwareKeyTest, RefusesViewsItCannotGiveAndOpensNothing) {
  const struct {
    const char* wow64;
    bool faultArmed;
    int view;
  } cases[] = {
      {"0", false, k64BitRegistryView},
      {"1", true, k64BitRegistryView},
      {"1", false, 1},
      {"1", false, 3},
      {"1", false, -1},
  };
  // The 64-bit view is refused when the process is not under WOW64 and also when that cannot be
  // found out. Numbers that name no view are refused even under WOW64. A refusal must come before
  // anything is created, in either view.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "wow64 " << c.wow64 << " fault " << c.faultArmed << " view " << c.view);
    setFact("process.wow64", c.wow64);
    if (c.faultArmed) kr::machine::armFault("IsWow64Process", ERROR_ACCESS_DENIED, 1);
    HKEY key = nullptr;
    EXPECT_FALSE(OpenSoftwareKey(kProductSubKey, true, c.view, key));
    EXPECT_FALSE(exists(k32BitProductKey));
    EXPECT_FALSE(exists(k64BitProductKey));
  }
}

TEST_F(SoftwareKeyTest, FailsWhereTheRightsAreMissing) {
  HKEY key = nullptr;
  ASSERT_TRUE(OpenSoftwareKey(kProductSubKey, true, k64BitRegistryView, key));
  RegCloseKey(key);
  // The 64-bit key exists by now, so it can still be opened for reading. The native one does not,
  // and creating it needs the missing right even though only reading was asked for.
  setFact("process.elevated", "0");
  EXPECT_FALSE(OpenSoftwareKey(kProductSubKey, true, k64BitRegistryView, key));
  EXPECT_TRUE(OpenSoftwareKey(kProductSubKey, false, k64BitRegistryView, key)) << "reading needs no elevation";
  RegCloseKey(key);
  EXPECT_FALSE(OpenSoftwareKey(kProductSubKey, false, kNativeRegistryView, key)) << "creating it does";
  EXPECT_FALSE(exists(k32BitProductKey));

  setFact("process.elevated", "1");
  // Elevation is back, so the refusal that follows comes from the key's own access rule.
  registry::setAccessRule(db(), *registry::findPath(db(), Root::LocalMachine, k64BitProductKey),
                          registry::AccessRule::ReadOnly);
  EXPECT_FALSE(OpenSoftwareKey(kProductSubKey, true, k64BitRegistryView, key));
  EXPECT_TRUE(OpenSoftwareKey(kProductSubKey, false, k64BitRegistryView, key));
  RegCloseKey(key);
}

TEST_F(SoftwareKeyTest, ProductKeyViewFollowsWow64) {
  EXPECT_EQ(ProductKeyView(), k64BitRegistryView);
  // Fails one query only, so the check after the next fact is set gets a real answer.
  kr::machine::armFault("IsWow64Process", ERROR_ACCESS_DENIED, 1);
  EXPECT_EQ(ProductKeyView(), kNativeRegistryView) << "a failing query counts as not under WOW64";
  setFact("process.wow64", "0");
  EXPECT_EQ(ProductKeyView(), kNativeRegistryView);
}

}  // namespace
