// Passwords of the machine's accounts are kept only as salted PBKDF2-HMAC-SHA256 hashes,
// in the text form "pbkdf2-sha256$ITERATIONS$SALT$HASH" (salt and hash in hexadecimal).
#pragma once

#include <string>
#include <string_view>

#include "win32/Types.h"

namespace kr::machine {

// Stretching for account passwords, checked once per logon.
inline constexpr int kAccountHashIterations = 100000;
// Stretching for SQL Server login passwords, checked on every fresh connect.
inline constexpr int kLoginHashIterations = 4096;

// The stored form of a password, with a fresh random salt.
KRAPI std::string hashPassword(std::string_view password, int iterations = kAccountHashIterations);
// True when password is the one whose stored form is given; false for any other
// password and for a stored form that cannot be read.
KRAPI bool passwordMatches(std::string_view stored, std::string_view password);

}  // namespace kr::machine
