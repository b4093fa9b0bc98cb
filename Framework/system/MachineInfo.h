// Facts about this computer and the process that the product runs in.
#pragma once

#include <string>

// This computer's NetBIOS name as the system gives it, or the empty text.
std::u16string GetComputerNetBIOSName();

// The file version of the module that started the process, as "major.minor.build.revision";
// "0.0.0.0" when that module carries no version resource.
std::u16string GetHostFileVersion();

// True, with the name stored into domain when given, when this computer has a primary
// DNS domain; false, with domain emptied, otherwise.
bool GetPrimaryDnsDomain(std::u16string* domain);
