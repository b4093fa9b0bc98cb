/*
 * Splits NAME=VALUE at the first '=', so "A=B=C" sets A to "B=C". The name is checked before the
 * properties are touched, and both halves are converted from UTF-8.
 */
#include "PropertyArgument.h"

#include <cctype>

#include "Command.h"
#include "crt/Utf.h"

namespace krsetup {

namespace {

bool isPropertyName(const std::string& name) {
  // The cast matters: isalpha is undefined for the negative values a plain char may hold.
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '_' && c != '.') return false;
  return true;
}

}  // namespace

void checkPropertyName(const std::string& name) {
  if (!isPropertyName(name))
    throw UsageError("'" + name +
                     "' is not a property name: it starts with a letter or '_' and holds only "
                     "letters, digits, '_' and '.'");
}

void addPropertyArgument(kr::msi::Properties& properties, const std::string& arg) {
  const auto eq = arg.find('=');
  const std::string name = arg.substr(0, eq);
  checkPropertyName(name);
  properties[kr::fromUtf8(name)] = kr::fromUtf8(arg.substr(eq + 1));
}

}  // namespace krsetup
