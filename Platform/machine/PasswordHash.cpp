/*
 * Turns passwords into self-describing text records and checks passwords against such records.
 * Every new record gets its own random salt, and the iteration count and salt travel with the
 * hash, so a check parses the record and repeats the derivation with the record's own parameters.
 * Failures of the crypto library surface as StoreError, whereas an unreadable record just matches
 * no password.
 */
#include "machine/PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdint>
#include <sstream>
#include <vector>

#include "machine/SqliteDb.h"

namespace kr::machine {

namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

using Bytes = std::vector<unsigned char>;

std::string hex(const Bytes& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 0xF];
  }
  return text;
}

// Takes lower-case digits only, the form hex() writes: "4f" gives the byte 0x4F, while "4F" or an
// odd length gives false.
bool unhex(std::string_view text, Bytes& bytes) {
  if (text.size() % 2) return false;
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    for (char c : text.substr(i, 2)) {
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value |= static_cast<unsigned>(c - 'a' + 10);
      else
        return false;
    }
    bytes.push_back(static_cast<unsigned char>(value));
  }
  return true;
}

Bytes derive(std::string_view password, const Bytes& salt, int iterations, std::size_t length) {
  Bytes hash(length);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                        iterations, EVP_sha256(), static_cast<int>(hash.size()), hash.data()) != 1)
    throw StoreError("cannot derive a password hash");
  return hash;
}

struct StoredHash {
  int iterations = 0;
  Bytes salt;
  Bytes hash;
};

bool parse(std::string_view stored, StoredHash& out) {
  std::vector<std::string_view> fields;
  for (std::size_t at = 0;;) {
    const auto end = stored.find('$', at);
    fields.push_back(stored.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  if (fields.size() != 4 || fields[0] != kScheme) return false;
  std::istringstream count{std::string(fields[1])};
  if (!(count >> out.iterations) || out.iterations <= 0) return false;
  // An empty hash has to be refused here: passwordMatches() compares as many bytes as the stored
  // hash has, and a comparison of zero bytes would accept every password.
  return unhex(fields[2], out.salt) && unhex(fields[3], out.hash) && !out.salt.empty() && !out.hash.empty();
}

}  // namespace

std::string hashPassword(std::string_view password, int iterations) {
  Bytes salt(kSaltBytes);
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) throw StoreError("cannot draw a password salt");
  const Bytes hash = derive(password, salt, iterations, kHashBytes);
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + hex(salt) + "$" + hex(hash);
}

bool passwordMatches(std::string_view stored, std::string_view password) {
  StoredHash expected;
  if (!parse(stored, expected)) return false;
  // The stored count and hash length are used rather than the current constants, so records made
  // with other iteration counts still match.
  const Bytes actual = derive(password, expected.salt, expected.iterations, expected.hash.size());
  // The time CRYPTO_memcmp takes does not depend on where the bytes differ. Both buffers have the
  // same length, since actual was derived to the size of the stored hash.
  return CRYPTO_memcmp(actual.data(), expected.hash.data(), actual.size()) == 0;
}

}  // namespace kr::machine
