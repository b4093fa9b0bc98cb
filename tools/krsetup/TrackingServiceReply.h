// What the tracking service played by `krsetup pipe serve` answers on its administration
// pipe: a status document built from the values given, or a text the user gives whole.
#pragma once

#include <optional>
#include <string>

namespace krsetup {

struct StatusValues {
  std::optional<std::string> databaseServer;
  std::optional<std::string> databaseCatalog;
  std::optional<std::string> hasConnectivity;
  std::optional<std::string> version;
  std::optional<std::string> serviceLogon;
};

// "<ServiceStatus>" with one child element for each value given, its text escaped.
std::string statusDocument(const StatusValues& values);

// The reply message: the text (UTF-8) as UTF-16LE code units, blanks added until it has
// length characters when it is shorter, and a terminating zero code unit when asked.
std::string replyMessage(const std::string& textUtf8, std::size_t length, bool terminatingZero);

}  // namespace krsetup
