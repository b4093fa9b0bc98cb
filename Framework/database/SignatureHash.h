// The hash that the product keeps beside its database signature in _DB_STATS.
#pragma once

#include <string>

namespace Database {

// The first four bytes of the MD5 digest of the signature's UTF-16LE code units, as
// eight upper-case hexadecimal digits.
std::u16string SignatureHash(const std::u16string& signature);

}  // namespace Database
