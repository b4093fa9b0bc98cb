// Salted, stretched password hashes for SQL Server logins (PBKDF2-HMAC-SHA256).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kr::sqlkit {

struct PasswordHash {
  std::vector<std::uint8_t> salt;
  std::vector<std::uint8_t> hash;
};

PasswordHash hashPassword(const std::string& password);
bool verifyPassword(const std::string& password, const PasswordHash& stored);

}  // namespace kr::sqlkit
