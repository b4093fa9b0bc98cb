// Account texts: user@domain, domain\user or a bare user name; the domain "." is this computer.
#pragma once

#include <string>

// Takes account apart at its first "@" (user before, domain after) or, without one, at
// its first "\" (domain before, user after); account keeps the user part. False, with
// both texts untouched, when the text holds neither separator.
bool SplitAccountName(std::u16string& account, std::u16string& domain);

// Puts ".\" in front of account, marking a local account; returns the new length.
std::size_t PrependLocalAccountPrefix(std::u16string& account);
