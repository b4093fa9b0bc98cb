// The SQL password as stored beside its user name in the product key: sealed with the
// machine's data protection, the user name bound in as entropy, written as upper-case
// hexadecimal text of the blob.
#pragma once

#include <string>

#include "win32/Types.h"

// True with the stored text in protectedText; false, protectedText unchanged, when the
// protection failed.
bool ProtectString(const std::u16string& plainText, LPCWSTR userName, std::u16string& protectedText);

// The same for a caller that has already asked whether the process runs under WOW64:
// the entropy setting is read in the view of that answer.
bool ProtectString(const std::u16string& plainText, LPCWSTR userName, bool underWow64, std::u16string& protectedText);

// True with the password in plainText (cut at its first zero character); false,
// plainText unchanged, for an empty, odd-length or damaged text, another user name or a
// text sealed on another machine.
bool UnprotectString(const std::u16string& protectedText, LPCWSTR userName, std::u16string& plainText);
