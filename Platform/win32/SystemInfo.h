// Facts about the computer: its names and its primary DNS domain, read where Windows
// keeps them in the registry.
#pragma once

#include "win32/Errors.h"
#include "win32/Types.h"

enum COMPUTER_NAME_FORMAT {
  ComputerNameNetBIOS = 0,
  ComputerNameDnsHostname = 1,
  ComputerNameDnsDomain = 2,
  ComputerNameDnsFullyQualified = 3,
  ComputerNamePhysicalNetBIOS = 4,
  ComputerNamePhysicalDnsHostname = 5,
  ComputerNamePhysicalDnsDomain = 6,
  ComputerNamePhysicalDnsFullyQualified = 7,
};

enum DNS_CONFIG_TYPE {
  DnsConfigPrimaryDomainName_W = 0,
  DnsConfigPrimaryDomainName_A = 1,
  DnsConfigPrimaryDomainName_UTF8 = 2,
};

using DNS_STATUS = LONG;
constexpr DNS_STATUS DNS_ERROR_RCODE_NAME_ERROR = 9003;

extern "C" {
KRAPI BOOL WINAPI GetComputerNameExW(COMPUTER_NAME_FORMAT format, LPWSTR buffer, LPDWORD size);
KRAPI DNS_STATUS WINAPI DnsQueryConfig(DNS_CONFIG_TYPE config, DWORD flag, LPCWSTR adapterName, LPVOID reserved,
                                       LPVOID buffer, LPDWORD bufferLength);
}

namespace kr::machine {
// Where the machine keeps its names, as on Windows.
inline constexpr const char* kComputerNameKey = "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
inline constexpr const char* kTcpipParametersKey = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
}  // namespace kr::machine
