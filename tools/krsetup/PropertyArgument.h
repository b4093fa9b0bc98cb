// A property given on the host's command line as NAME=VALUE.
#pragma once

#include <string>

#include "msi/Session.h"

namespace krsetup {

// Sets the property that arg (NAME=VALUE) names; UsageError for a name that is no
// property name.
void addPropertyArgument(kr::msi::Properties& properties, const std::string& arg);

// UsageError for a name that is no property name.
void checkPropertyName(const std::string& name);

}  // namespace krsetup
