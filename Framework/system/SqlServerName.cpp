/*
 * Splits a SQL Server name at its first backslash and compares the server part with this
 * computer's name.
 */
#include "system/SqlServerName.h"

#include "crt/WideString.h"
#include "system/MachineInfo.h"

void SplitSqlServerName(std::u16string name, std::u16string& server, std::u16string& instance,
                        std::int32_t& isThisComputer) {
  name = kr::lowerAZ(name);
  const auto separator = name.find(u'\\');
  // Without a backslash separator is npos, so substr takes the whole name as server.
  server = name.substr(0, separator);
  instance = separator == std::u16string::npos ? std::u16string() : name.substr(separator + 1);
  const std::u16string computer = GetComputerNetBIOSName();
  if (kr::equalsIgnoreCaseAZ(server, u"(local)")) {
    isThisComputer = 1;
    server = computer;
    return;
  }
  isThisComputer = kr::equalsIgnoreCaseAZ(server, computer) ? 1 : 0;
}
