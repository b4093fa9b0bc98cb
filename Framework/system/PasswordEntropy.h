// The additional entropy that binds a stored SQL password to its user name.
#pragma once

#include <string>

#include "win32/Types.h"

// The product key's value that holds the entropy template; its one "%s" stands for the
// user name.
inline constexpr const char16_t* kPasswordEntropyTemplateValue = u"PasswordEntropyTemplate";
inline constexpr const char16_t* kDefaultPasswordEntropyTemplate = u"rudov.%s.deruv";

// The template (the product key's setting when it holds exactly one "%s", else the
// default) with its "%s" replaced by the user name as it stands; a null user name counts
// as empty.
std::u16string PasswordEntropy(LPCWSTR userName);

// The same, the setting read in the view of a caller that has already asked whether the
// process runs under WOW64.
std::u16string PasswordEntropy(LPCWSTR userName, bool underWow64);
