/*
 * Answers questions about the computer's names from the registry of the current machine. Both
 * exported calls first let takeFault end them with an error code, then read the value, convert it
 * to UTF-16 and copy it if the buffer is large enough. They differ in their conventions:
 * GetComputerNameExW counts characters and sets the last error, while DnsQueryConfig counts bytes
 * and returns its status.
 */
#include "win32/SystemInfo.h"

#include <cstring>
#include <optional>

#include "crt/Utf.h"
#include "machine/Faults.h"
#include "machine/Machine.h"
#include "machine/RegistryStore.h"

namespace {

using namespace kr::machine;

std::string readMachineString(const char* key, const char* value) {
  return registry::getString(Machine::current().db(), registry::Root::LocalMachine, key, value);
}

// The physical formats give the same answers as the plain ones. A format outside the enumeration
// falls through the switch to nullopt, which the caller reports as ERROR_INVALID_PARAMETER.
std::optional<std::string> computerName(COMPUTER_NAME_FORMAT format) {
  const std::string host = readMachineString(kTcpipParametersKey, "Hostname");
  const std::string domain = readMachineString(kTcpipParametersKey, "Domain");
  switch (format) {
    case ComputerNameNetBIOS:
    case ComputerNamePhysicalNetBIOS:
      return readMachineString(kComputerNameKey, "ComputerName");
    case ComputerNameDnsHostname:
    case ComputerNamePhysicalDnsHostname:
      return host;
    case ComputerNameDnsDomain:
    case ComputerNamePhysicalDnsDomain:
      return domain;
    case ComputerNameDnsFullyQualified:
    case ComputerNamePhysicalDnsFullyQualified:
      // Without a domain the host stands alone, so that no dot is left at its end.
      return domain.empty() ? host : host + "." + domain;
  }
  return std::nullopt;
}

}  // namespace

extern "C" {

BOOL WINAPI GetComputerNameExW(COMPUTER_NAME_FORMAT format, LPWSTR buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    if (auto code = takeFault("GetComputerNameExW")) {
      SetLastError(static_cast<DWORD>(*code));
      return FALSE;
    }
    const auto name = computerName(format);
    if (!name) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const auto wide = kr::fromUtf8(*name);
    // Equality also fails, because the terminating zero needs a place: a name of 4 characters
    // needs a size of 5. The size becomes 5 on this failure but 4 on success.
    if (!buffer || *size <= wide.size()) {
      *size = static_cast<DWORD>(wide.size() + 1);
      SetLastError(ERROR_MORE_DATA);
      return FALSE;
    }
    std::memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
    *size = static_cast<DWORD>(wide.size());
    return TRUE;
  } catch (const std::exception&) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
}

DNS_STATUS WINAPI DnsQueryConfig(DNS_CONFIG_TYPE config, DWORD, LPCWSTR, LPVOID, LPVOID buffer, LPDWORD bufferLength) {
  if (!bufferLength) return ERROR_INVALID_PARAMETER;
  if (config != DnsConfigPrimaryDomainName_W) return ERROR_INVALID_PARAMETER;
  try {
    if (auto code = takeFault("DnsQueryConfig")) return static_cast<DNS_STATUS>(*code);
    const auto key = registry::findPath(Machine::current().db(), registry::Root::LocalMachine, kTcpipParametersKey);
    // Checked apart from the reading below, so that an absent value is an error while a present
    // but empty one succeeds with just the terminating zero.
    if (!key || !registry::getValue(Machine::current().db(), *key, "Domain")) return DNS_ERROR_RCODE_NAME_ERROR;
    const auto wide = kr::fromUtf8(readMachineString(kTcpipParametersKey, "Domain"));
    // Bytes with the terminating zero, on success too: a domain of 4 characters gives 10.
    const DWORD needed = static_cast<DWORD>((wide.size() + 1) * sizeof(WCHAR));
    if (!buffer || *bufferLength < needed) {
      *bufferLength = needed;
      return ERROR_MORE_DATA;
    }
    std::memcpy(buffer, wide.c_str(), needed);
    *bufferLength = needed;
    return ERROR_SUCCESS;
  } catch (const std::exception&) {
    return ERROR_GEN_FAILURE;
  }
}

}  // extern "C"
