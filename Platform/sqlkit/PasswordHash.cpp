/*
 * Hashes a login password with a fresh random salt and later checks a password by deriving the
 * hash again with the stored salt.
 */
#include "sqlkit/PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace kr::sqlkit {

namespace {

// Not stored with the hash, so changing the count makes every existing password fail to verify;
// the same goes for kHashSize. kSaltSize only affects new hashes.
constexpr int kIterations = 4096;
constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kHashSize = 32;

std::vector<std::uint8_t> derive(const std::string& password, const std::vector<std::uint8_t>& salt) {
  std::vector<std::uint8_t> hash(kHashSize);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                        kIterations, EVP_sha256(), static_cast<int>(hash.size()), hash.data()) != 1)
    throw std::runtime_error("cannot hash a login password");
  return hash;
}

}  // namespace

PasswordHash hashPassword(const std::string& password) {
  PasswordHash result;
  result.salt.resize(kSaltSize);
  if (RAND_bytes(result.salt.data(), static_cast<int>(result.salt.size())) != 1)
    throw std::runtime_error("cannot draw a salt for a login password");
  result.hash = derive(password, result.salt);
  return result;
}

bool verifyPassword(const std::string& password, const PasswordHash& stored) {
  // Guarantees equal lengths for the comparison below, which reads 32 bytes from both sides.
  if (stored.hash.size() != kHashSize) return false;
  const auto hash = derive(password, stored.salt);
  // Takes the same time wherever the first difference lies, unlike memcmp.
  return CRYPTO_memcmp(hash.data(), stored.hash.data(), hash.size()) == 0;
}

}  // namespace kr::sqlkit
