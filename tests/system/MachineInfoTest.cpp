/*
 * Checks what a program learns about its computer: the NetBIOS name, the primary DNS domain and
 * the version of the host program's file. Each test sets the name, registry or facts of a
 * simulated machine, calls the function and compares the text it gives. Failing system calls are
 * brought about by armed faults, after which the text has to be empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "machine/Faults.h"
#include "machine/RegistryStore.h"
#include "support/TestMachine.h"
#include "system/MachineInfo.h"
#include "win32/Errors.h"
#include "win32/SystemInfo.h"

namespace {

using kr::machine::registry::Root;

class MachineInfoTest : public kr::test::MachineTest {
 protected:
  void setDomain(const std::string& domain) {
    kr::machine::registry::setString(testMachine_.machine().db(), Root::LocalMachine, kr::machine::kTcpipParametersKey,
                                     "Domain", domain);
  }
};

TEST_F(MachineInfoTest, NetBIOSNameIsTheMachinesOrEmpty) {
  EXPECT_EQ(GetComputerNetBIOSName(), u"PC01");
  testMachine_.setComputerName("TALLYVANE-SRV01");
  EXPECT_EQ(GetComputerNetBIOSName(), u"TALLYVANE-SRV01");
  kr::machine::armFault("GetComputerNameExW", ERROR_GEN_FAILURE, 1);
  EXPECT_EQ(GetComputerNetBIOSName(), u"");
}

TEST_F(MachineInfoTest, PrimaryDnsDomainIsFoundOnlyWhenItFitsAndIsNotEmpty) {
  const struct {
    const char* what;
    std::string domain;
    bool set;
    bool found;
  } cases[] = {
      {"workgroup computer", "", false, false},
      {"empty suffix", "", true, false},
      {"domain member", "corp.example.com", true, true},
      {"259 characters fit", std::string(259, 'd'), true, true},
      {"260 characters do not", std::string(260, 'd'), true, false},
  };
  // The cases share one machine, and a domain once set stays in its registry, so the case that
  // sets none has to come first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.set) setDomain(c.domain);
    // Filled beforehand, so a call that finds nothing must clear the text and not merely leave it
    // alone.
    std::u16string domain = u"left over";
    EXPECT_EQ(GetPrimaryDnsDomain(&domain), c.found);
    EXPECT_EQ(domain, c.found ? std::u16string(c.domain.begin(), c.domain.end()) : u"");
    // The text is optional: with a null pointer the answer must be the same.
    EXPECT_EQ(GetPrimaryDnsDomain(nullptr), c.found);
  }
}

TEST_F(MachineInfoTest, PrimaryDnsDomainIsNotFoundWhenTheQueryFails) {
  setDomain("corp.example.com");
  kr::machine::armFault("DnsQueryConfig", 1460, 1);
  std::u16string domain = u"left over";
  EXPECT_FALSE(GetPrimaryDnsDomain(&domain));
  EXPECT_EQ(domain, u"");
}

TEST_F(MachineInfoTest, HostFileVersionIsPrintedInDecimalMajorFirst) {
  const struct {
    const char* version;
    std::u16string text;
  } cases[] = {
      {"5.0.17763.1", u"5.0.17763.1"},
      {"10.00.0001.0", u"10.0.1.0"},
      {"65535.65535.65535.65535", u"65535.65535.65535.65535"},
      {"0.0.0.0", u"0.0.0.0"},
      {"", u"0.0.0.0"},
  };
  for (const auto& c : cases) {
    testMachine_.machine().setFact("process.file_version", c.version);
    EXPECT_EQ(GetHostFileVersion(), c.text) << c.version;
  }
}

}  // namespace
