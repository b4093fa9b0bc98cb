/*
 * Takes a connection string apart in steps that all fill one ServerAddress. parseServerAddress
 * cuts the database off first, then reads the protocol prefix and hands what is left to parsePipe
 * for "np:" or to parseHost for the other forms. Malformed text ends in an exception from
 * kitError, while a pipe path of an unfamiliar shape is only marked in the result.
 */
#include "sqlkit/ServerAddress.h"

#include <strings.h>

#include "crt/Utf.h"
#include "sqlkit/KitErrors.h"

namespace kr::sqlkit {

namespace {

bool startsWithNoCase(const std::string& text, const char* prefix) {
  const std::size_t n = std::char_traits<char>::length(prefix);
  return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// "\\server\pipe\MSSQL$inst\sql\query" or "\\server\pipe\sql\query".
void parsePipe(const std::string& path, ServerAddress& address) {
  if (!startsWithNoCase(path, "\\\\")) throw kitError(u"The named-pipe path does not start with \\\\server.");
  // The search starts at 2 to skip the leading backslashes, so "\\srv\pipe\sql\query" gives the
  // server "srv" and the rest "\pipe\sql\query".
  const std::size_t serverEnd = path.find('\\', 2);
  address.server = path.substr(2, serverEnd == std::string::npos ? std::string::npos : serverEnd - 2);
  const std::string rest = serverEnd == std::string::npos ? "" : path.substr(serverEnd);
  if (strcasecmp(rest.c_str(), "\\pipe\\sql\\query") == 0) return;
  constexpr const char* kInstancePrefix = "\\pipe\\MSSQL$";
  constexpr const char* kSuffix = "\\sql\\query";
  const std::size_t prefixLength = std::char_traits<char>::length(kInstancePrefix);
  const std::size_t suffixLength = std::char_traits<char>::length(kSuffix);
  // The strict size test leaves at least one character for the name and keeps prefix and suffix
  // from overlapping: "\pipe\MSSQL$X\sql\query" has 23 characters, less 12 and 10, which leaves
  // "X".
  if (startsWithNoCase(rest, kInstancePrefix) && rest.size() > prefixLength + suffixLength &&
      strcasecmp(rest.c_str() + rest.size() - suffixLength, kSuffix) == 0) {
    address.instance = rest.substr(prefixLength, rest.size() - prefixLength - suffixLength);
    if (address.instance.find('\\') == std::string::npos) return;
  }
  // Reached also when the name found above still holds a backslash, so that name must be dropped
  // again.
  address.instance.clear();
  address.unknownPipe = true;
}

void parseHost(const std::string& text, ServerAddress& address) {
  std::string host = text;
  // The port goes first because it follows the instance: "srv\inst,1433" yields 1433, then "inst",
  // then "srv".
  if (const std::size_t comma = host.find(','); comma != std::string::npos) {
    const std::string port = host.substr(comma + 1);
    // The digit and length tests must precede std::stoi, which would throw its own exceptions on
    // empty, non-numeric or overflowing text.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(port) == 0 || std::stoi(port) > 65535)
      throw kitError(u"The port of the server name is not a number from 1 to 65535.");
    address.port = std::stoi(port);
    host.resize(comma);
  }
  if (const std::size_t slash = host.find('\\'); slash != std::string::npos) {
    address.instance = host.substr(slash + 1);
    host.resize(slash);
  }
  address.server = host;
}

}  // namespace

ServerAddress parseServerAddress(const std::u16string& dbString) {
  const std::string text = toUtf8(dbString);
  ServerAddress address;
  std::string server = text;
  // The first '@' divides the text, so a later one belongs to the database name; without any, the
  // database stays empty.
  if (const std::size_t at = text.find('@'); at != std::string::npos) {
    server = text.substr(0, at);
    address.database = text.substr(at + 1);
  }
  if (startsWithNoCase(server, "np:")) {
    address.protocol = Protocol::NamedPipes;
    parsePipe(server.substr(3), address);
  } else {
    if (startsWithNoCase(server, "tcp:")) {
      address.protocol = Protocol::Tcp;
      server.erase(0, 4);
    } else if (startsWithNoCase(server, "lpc:")) {
      address.protocol = Protocol::SharedMemory;
      server.erase(0, 4);
    }
    parseHost(server, address);
  }
  if (address.server.empty()) throw kitError(u"The connection string names no server.");
  return address;
}

const char* protocolName(Protocol protocol) {
  switch (protocol) {
    case Protocol::NamedPipes:
      return "Named Pipes";
    case Protocol::Tcp:
      return "TCP";
    case Protocol::SharedMemory:
      return "Shared Memory";
    case Protocol::Unspecified:
      break;
  }
  return "SQL Network Interfaces";
}

}  // namespace kr::sqlkit
