/*
 * Checks the calls that report a computer's names and its primary DNS domain. The fixture writes
 * host and domain into the registry of the test machine, and the calls are expected to read them
 * from there. Much of the checking concerns sizes: GetComputerNameExW counts characters and
 * DnsQueryConfig counts bytes, and they differ in whether a success includes the terminator.
 */
#include <gtest/gtest.h>

#include <string>

#include "machine/Faults.h"
#include "machine/RegistryStore.h"
#include "support/TestMachine.h"
#include "win32/SystemInfo.h"

namespace {

using kr::machine::registry::Root;

class SystemInfoTest : public kr::test::MachineTest {
 protected:
  void setDomain(const char* domain) {
    kr::machine::registry::setString(testMachine_.machine().db(), Root::LocalMachine, kr::machine::kTcpipParametersKey,
                                     "Domain", domain);
  }
  void setHostname(const char* host) {
    kr::machine::registry::setString(testMachine_.machine().db(), Root::LocalMachine, kr::machine::kTcpipParametersKey,
                                     "Hostname", host);
  }
};

TEST_F(SystemInfoTest, ComputerNamesFollowTheSizeConventions) {
  WCHAR name[16];
  const struct {
    DWORD room;
    BOOL result;
    DWORD size;
  } cases[] = {{16, TRUE, 4}, {5, TRUE, 4}, {4, FALSE, 5}, {0, FALSE, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    DWORD size = c.room;
    EXPECT_EQ(GetComputerNameExW(ComputerNameNetBIOS, name, &size), c.result);
    EXPECT_EQ(size, c.size);
    if (c.result) {
      EXPECT_EQ(std::u16string(name), u"PC01");
    } else {
      EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    }
  }
  DWORD size = 16;
  // Without a buffer the call fails even though 16 characters are claimed, and size drops to the 5
  // needed.
  EXPECT_FALSE(GetComputerNameExW(ComputerNameNetBIOS, nullptr, &size));
  EXPECT_EQ(size, 5u);
  EXPECT_FALSE(GetComputerNameExW(ComputerNameNetBIOS, name, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(GetComputerNameExW(static_cast<COMPUTER_NAME_FORMAT>(99), name, &size));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(SystemInfoTest, DnsNamesComeFromTheTcpipParameters) {
  // Lower case on purpose: the DNS names must show this value, while the NetBIOS name stays PC01.
  setHostname("pc01");
  const auto nameOf = [](COMPUTER_NAME_FORMAT format) {
    WCHAR name[64];
    DWORD size = 64;
    return GetComputerNameExW(format, name, &size) ? std::u16string(name) : u"(failed)";
  };
  EXPECT_EQ(nameOf(ComputerNameDnsHostname), u"pc01");
  EXPECT_EQ(nameOf(ComputerNameDnsDomain), u"");
  // With no domain the full name is the bare host, without a trailing dot.
  EXPECT_EQ(nameOf(ComputerNameDnsFullyQualified), u"pc01");
  setDomain("corp.example.com");
  EXPECT_EQ(nameOf(ComputerNameDnsDomain), u"corp.example.com");
  EXPECT_EQ(nameOf(ComputerNamePhysicalDnsFullyQualified), u"pc01.corp.example.com");
  kr::machine::armFault("GetComputerNameExW", ERROR_GEN_FAILURE, 1);
  EXPECT_EQ(nameOf(ComputerNameNetBIOS), u"(failed)");
  // The fault was armed for one call, so the same query works again.
  EXPECT_EQ(nameOf(ComputerNameNetBIOS), u"PC01");
}

TEST_F(SystemInfoTest, PrimaryDomainQueryCountsItsBufferInBytes) {
  WCHAR buffer[32];
  DWORD length = sizeof buffer;
  // No domain is set yet, which is reported as a name error and not as an empty string.
  EXPECT_EQ(DnsQueryConfig(DnsConfigPrimaryDomainName_W, 0, nullptr, nullptr, buffer, &length),
            DNS_ERROR_RCODE_NAME_ERROR);

  setDomain("corp.example.com");
  length = sizeof buffer;
  EXPECT_EQ(DnsQueryConfig(DnsConfigPrimaryDomainName_W, 0, nullptr, nullptr, buffer, &length), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(buffer), u"corp.example.com");
  // 16 characters and the terminator, at 2 bytes each, make 34; here a success does count the
  // terminator. One byte less, 33, is refused below.
  EXPECT_EQ(length, 34u);

  length = 33;
  EXPECT_EQ(DnsQueryConfig(DnsConfigPrimaryDomainName_W, 0, nullptr, nullptr, buffer, &length), ERROR_MORE_DATA);
  EXPECT_EQ(length, 34u);
  EXPECT_EQ(DnsQueryConfig(DnsConfigPrimaryDomainName_A, 0, nullptr, nullptr, buffer, &length),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DnsQueryConfig(DnsConfigPrimaryDomainName_W, 0, nullptr, nullptr, buffer, nullptr),
            ERROR_INVALID_PARAMETER);
  kr::machine::armFault("DnsQueryConfig", 1460, 1);
  length = sizeof buffer;
  EXPECT_EQ(DnsQueryConfig(DnsConfigPrimaryDomainName_W, 0, nullptr, nullptr, buffer, &length), 1460);
}

}  // namespace
