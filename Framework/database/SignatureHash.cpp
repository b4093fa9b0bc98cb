/*
 * Digests the text as bytes, low byte first whatever the machine's byte order, and returns an
 * empty string when the digest fails.
 */
#include "database/SignatureHash.h"

#include <openssl/evp.h>

#include <vector>

#include "system/HexText.h"

namespace Database {

std::u16string SignatureHash(const std::u16string& signature) {
  std::vector<BYTE> bytes;
  bytes.reserve(signature.size() * 2);
  for (const char16_t unit : signature) {
    // For example, the unit 0x0041 becomes the bytes 41 00.
    bytes.push_back(static_cast<BYTE>(unit & 0xFF));
    bytes.push_back(static_cast<BYTE>(unit >> 8));
  }
  BYTE digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
  return HexEncode(digest, 4);
}

}  // namespace Database
