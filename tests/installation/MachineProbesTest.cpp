// The machine probes through a session: the properties they set for each state of the
// machine, and that they set nothing (never "0") where they find nothing.
#include <gtest/gtest.h>

#include <optional>

#include "CustomAction.h"
#include "MachineProbes.h"
#include "machine/Faults.h"
#include "machine/RegistryStore.h"
#include "support/TestMachine.h"
#include "support/TestServices.h"

KR_CUSTOM_ACTION CheckDisableFilePoolingRequired(MSIHANDLE install);
KR_CUSTOM_ACTION DetectZORuruzur(MSIHANDLE install);
KR_CUSTOM_ACTION DetectCoreEdition(MSIHANDLE install);

namespace {

namespace registry = kr::machine::registry;
using kr::test::MachineTest;
using kr::test::TestSession;

constexpr const char* kPrintKey = "SYSTEM\\CurrentControlSet\\Control\\Print";
constexpr const char* kVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kLevelsKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Server\\ServerLevels";
// A text that no probe writes, so finding it afterwards proves that the property was left alone
// and not set to "0" or cleared.
constexpr const char16_t* kUntouched = u"as the package set it";

class MachineProbesTest : public MachineTest {
 protected:
  // A key that is not there is no error, so a test can clear first without knowing what the
  // machine started with.
  void removeKey(const char* path) {
    if (const auto key = registry::findPath(db(), registry::Root::LocalMachine, path)) registry::deleteTree(db(), *key);
  }

  // Takes raw bytes and a type, so a test can store values whose size or type does not fit what a
  // reader expects.
  void setValue(const char* path, const char* name, std::vector<std::uint8_t> data, std::uint32_t type) {
    const auto key = registry::ensurePath(db(), registry::Root::LocalMachine, path);
    registry::setValue(db(), key, {name, type, std::move(data)});
  }

  // Nothing means that the value must be absent, so one left by an earlier case is deleted. If the
  // key itself is missing, it is not created.
  void setOptionalDword(const char* path, const char* name, std::optional<DWORD> value) {
    if (value) {
      registry::setDword(db(), registry::Root::LocalMachine, path, name, *value);
    } else if (const auto key = registry::findPath(db(), registry::Root::LocalMachine, path)) {
      registry::deleteValue(db(), *key, name);
    }
  }

  // Windows 10 and later keep the version as numbers; earlier ones as "CurrentVersion".
  void setWindows(DWORD major, DWORD minor, const char* edition) {
    // From version 10 on, the text value stays at "6.3", as on real Windows, and only the numbers
    // tell the true version. For 6.1 the numbers are removed and the text becomes "6.1", so no
    // trace of an earlier case can win.
    const bool numbered = major >= 10;
    setOptionalDword(kVersionKey, "CurrentMajorVersionNumber", numbered ? std::optional<DWORD>(major) : std::nullopt);
    setOptionalDword(kVersionKey, "CurrentMinorVersionNumber", numbered ? std::optional<DWORD>(minor) : std::nullopt);
    registry::setString(db(), registry::Root::LocalMachine, kVersionKey, "CurrentVersion",
                        numbered ? "6.3" : std::to_string(major) + "." + std::to_string(minor));
    registry::setString(db(), registry::Root::LocalMachine, kVersionKey, "EditionID", edition);
  }

  // Tells a missing key (key is false) from a key that exists without values (key is true, both
  // values empty), because the probe answers differently for the two.
  struct Levels {
    bool key;
    std::optional<DWORD> core;
    std::optional<DWORD> gui;
  };

  void setLevels(const Levels& levels) {
    // Removing the whole key first also drops the values of the previous case.
    removeKey(kLevelsKey);
    if (!levels.key) return;
    registry::ensurePath(db(), registry::Root::LocalMachine, kLevelsKey);
    setOptionalDword(kLevelsKey, "ServerCore", levels.core);
    setOptionalDword(kLevelsKey, "Server-Gui-Mgmt", levels.gui);
  }

  // The property after the action ran on a session where the package had set it.
  static std::u16string propertyAfter(UINT (*action)(MSIHANDLE), const char16_t* name) {
    // The property starts with the marker, so the caller gets either the action's value or proof
    // that it wrote nothing.
    const TestSession session(kr::msi::Properties{{name, kUntouched}});
    EXPECT_EQ(action(session), kActionSuccess);
    return session.get(name);
  }
};

// Lowest byte first, the order in which the registry keeps a DWORD: dword(1) gives 1, 0, 0, 0.
std::vector<std::uint8_t> dword(DWORD value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// Only a value that is absent or 0 asks for the change. The stored type does not matter: the two
// bytes 1, 0 saved as binary still count as 1. Eight zero bytes are too long for a DWORD, and
// although they are all zero, the property is left alone.
TEST_F(MachineProbesTest, FilePoolingIsReportedWhenTheSpoolerStillPools) {
  struct Case {
    const char* label;
    std::optional<std::vector<std::uint8_t>> value;
    std::uint32_t type;
    const char16_t* expected;
  };
  const Case cases[] = {
      {"value absent", std::nullopt, 0, u"1"},
      {"value 0", dword(0), 4, u"1"},
      {"value 1", dword(1), 4, kUntouched},
      {"value 1 stored as binary", std::vector<std::uint8_t>{1, 0}, 3, kUntouched},
      {"value longer than 4 bytes", std::vector<std::uint8_t>(8, 0), 11, kUntouched},
  };
  for (const auto& c : cases) {
    removeKey(kPrintKey);
    // The key is created empty, so "value absent" is tested with the key in place. Without the key
    // the answer is different, as the last check shows.
    registry::ensurePath(db(), registry::Root::LocalMachine, kPrintKey);
    if (c.value) setValue(kPrintKey, "DisableServerFilePooling", *c.value, c.type);
    EXPECT_EQ(propertyAfter(CheckDisableFilePoolingRequired, u"KR_NEED_DISABLE_FILE_POOLING"), c.expected) << c.label;
  }
  // No key at all is not the same as no value: nothing is reported then.
  removeKey(kPrintKey);
  EXPECT_EQ(propertyAfter(CheckDisableFilePoolingRequired, u"KR_NEED_DISABLE_FILE_POOLING"), kUntouched);
}

// Runs all three probes in one session on a machine nobody has changed. The service probe writes
// "0" when it finds nothing, while the core probe leaves its property unset.
TEST_F(MachineProbesTest, TheDefaultMachinePoolsFilesAndIsNoServerCore) {
  const TestSession session;
  CheckDisableFilePoolingRequired(session);
  DetectCoreEdition(session);
  DetectZORuruzur(session);
  EXPECT_EQ(session.get(u"KR_NEED_DISABLE_FILE_POOLING"), u"1");
  EXPECT_FALSE(session.has(u"KR_IS_CORE_SERVER"));
  EXPECT_EQ(session.get(u"KR_ZORURUZUR_DETECTED"), u"0");
}

TEST_F(MachineProbesTest, TheCompanionServiceIsDetectedWithOrWithoutAdministrativeRights) {
  EXPECT_EQ(propertyAfter(DetectZORuruzur, u"KR_ZORURUZUR_DETECTED"), u"0");
  kr::test::addService("ZORuruzur", {});
  EXPECT_EQ(propertyAfter(DetectZORuruzur, u"KR_ZORURUZUR_DETECTED"), u"1");
  // Without elevation the service must still be found, so the probe may not depend on
  // administrative access.
  testMachine_.machine().overrideFact("process.elevated", "0");
  EXPECT_EQ(propertyAfter(DetectZORuruzur, u"KR_ZORURUZUR_DETECTED"), u"1");
  // The service is still installed here. A service manager that cannot be opened is reported as
  // "0", just like a missing service.
  kr::machine::armFault("OpenSCManagerW", ERROR_ACCESS_DENIED, 1);
  EXPECT_EQ(propertyAfter(DetectZORuruzur, u"KR_ZORURUZUR_DETECTED"), u"0");
}

// Version 5.2 is never core, and 6.0 and 6.1 go by the edition. In 6.2 and 6.3 the levels key must
// exist and the tools value must not be 1, whatever the edition: 6.3 with a core edition but no
// key is false. Version 10.0 accepts a core edition at once, and otherwise needs core level 1
// without tools at 1. The client editions "Core" and "CoreN" do not count by their names.
TEST_F(MachineProbesTest, ServerCoreFollowsTheVersionTheEditionAndTheServerLevels) {
  struct Case {
    const char* label;
    DWORD major, minor;
    const char* edition;
    Levels levels;
    bool core;
  };
  const Case cases[] = {
      {"5.2 whatever the registry holds", 5, 2, "ServerStandardCore", {true, 1, std::nullopt}, false},
      {"6.2 with the graphical tools", 6, 2, "ServerStandard", {true, 1, 1}, false},
      {"6.2 without them", 6, 2, "ServerStandard", {true, 1, 0}, true},
      {"6.3 with the value absent", 6, 3, "ServerStandard", {true, std::nullopt, std::nullopt}, true},
      {"6.3 without the key", 6, 3, "ServerStandardCore", {false, {}, {}}, false},
      {"6.1 core edition, no key", 6, 1, "ServerStandardCore", {false, {}, {}}, true},
      {"10.0 core edition, tools installed", 10, 0, "ServerDatacenterCore", {true, 1, 1}, true},
      {"10.0 full edition, core level only", 10, 0, "ServerStandard", {true, 1, std::nullopt}, true},
      {"10.0 full edition, core level, tools 0", 10, 0, "ServerStandard", {true, 1, 0}, true},
      {"10.0 full edition with the tools", 10, 0, "ServerStandard", {true, 1, 1}, false},
      {"10.0 full edition, core level 0", 10, 0, "ServerStandard", {true, 0, std::nullopt}, false},
      {"10.0 full edition, core level absent", 10, 0, "ServerStandard", {true, std::nullopt, std::nullopt}, false},
      {"10.0 full edition, no key", 10, 0, "ServerStandard", {false, {}, {}}, false},
      {"6.0 web core edition", 6, 0, "ServerWebCore", {false, {}, {}}, true},
      {"10.0 home core edition (101)", 10, 0, "Core", {false, {}, {}}, false},
      {"10.0 core N (98) with the core level", 10, 0, "CoreN", {true, 1, std::nullopt}, true},
      {"10.0 single language (100) with the tools", 10, 0, "CoreSingleLanguage", {true, 1, 1}, false},
  };
  for (const auto& c : cases) {
    setWindows(c.major, c.minor, c.edition);
    setLevels(c.levels);
    EXPECT_EQ(IsServerCore(), c.core) << c.label;
    // A negative answer leaves the marker in place, so later conditions must test for "1" and not
    // for "0".
    EXPECT_EQ(propertyAfter(DetectCoreEdition, u"KR_IS_CORE_SERVER"), c.core ? u"1" : kUntouched) << c.label;
    // Looking must not change the machine: the probe may neither create the levels key nor remove
    // it.
    EXPECT_EQ(registry::findPath(db(), registry::Root::LocalMachine, kLevelsKey).has_value(), c.levels.key) << c.label;
  }
}

TEST_F(MachineProbesTest, EveryServerCoreProductTypeCountsWithoutTheRegistry) {
  const char* coreEditions[] = {"ServerDatacenterCore",        "ServerStandardCore",
                                "ServerEnterpriseCore",        "ServerWebCore",
                                "ServerDatacenterCoreV",       "ServerStandardCoreV",
                                "ServerEnterpriseCoreV",       "ServerStorageExpressCore",
                                "ServerStorageStandardCore",   "ServerStorageWorkgroupCore",
                                "ServerStorageEnterpriseCore", "ServerSBSPremiumCore"};
  // With the levels key gone, a positive answer can come only from the edition.
  setLevels({false, {}, {}});
  for (const char* edition : coreEditions) {
    // Version 6.1 is used because there the edition alone decides. Under 6.2 or 6.3 the missing
    // key would make each of these false.
    setWindows(6, 1, edition);
    EXPECT_TRUE(IsServerCore()) << edition;
  }
  // "Core" in a name is not enough, as the first two show, and neither is a server edition without
  // it, such as "ServerStorageStandard".
  for (const char* edition : {"ServerHyperCore", "CoreCountrySpecific", "Professional", "ServerStorageStandard"}) {
    setWindows(6, 1, edition);
    EXPECT_FALSE(IsServerCore()) << edition;
  }
}

// The core level is first put only where 32-bit programs are redirected, and must not be seen
// there. The same value in the real key then turns the answer to true, which shows that the place
// made the difference.
TEST_F(MachineProbesTest, ServerLevelsAreReadInThe64BitView) {
  setWindows(10, 0, "ServerStandard");
  setLevels({false, {}, {}});
  setOptionalDword("SOFTWARE\\WOW6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Server\\ServerLevels", "ServerCore",
                   1);
  EXPECT_FALSE(IsServerCore());
  setLevels({true, 1, std::nullopt});
  EXPECT_TRUE(IsServerCore());
}

TEST_F(MachineProbesTest, AFailedVersionQueryIsNoServerCore) {
  // Version 6.3 with the key present and the tools at 0 would be server core, so the negative
  // answer below can come only from the failed query.
  setWindows(6, 3, "ServerStandardCore");
  setLevels({true, 1, 0});
  // No count is given this time, because two queries follow, one made directly and one inside the
  // action, and both have to fail.
  kr::machine::armFault("GetVersionExW", ERROR_ACCESS_DENIED);
  EXPECT_FALSE(IsServerCore());
  EXPECT_EQ(propertyAfter(DetectCoreEdition, u"KR_IS_CORE_SERVER"), kUntouched);
}

}  // namespace
