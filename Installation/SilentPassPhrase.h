// The pass phrase of the passwords in a silent installation's command line, built from
// the account, the database server and the catalog that stand beside them.
#pragma once

#include <string>

// Each piece gives the bytes of its UTF-16LE form up to its first zero byte (for a text
// that begins with a character up to U+00FF, that character's byte alone); the three are
// joined with "." and lower-cased under the ANSI code page.
std::string BuildSilentPassPhrase(const std::u16string& account, const std::u16string& server,
                                  const std::u16string& catalog);
