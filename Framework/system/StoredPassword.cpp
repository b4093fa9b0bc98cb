#include "system/StoredPassword.h"

#include <openssl/crypto.h>

#include <vector>

#include "system/HexText.h"
#include "system/PasswordEntropy.h"
#include "system/SoftwareKey.h"
#include "win32/DataProtection.h"
#include "win32/Memory.h"

namespace {

DATA_BLOB BlobOf(const std::u16string& text) {
  return {static_cast<DWORD>(text.size() * sizeof(char16_t)),
          reinterpret_cast<BYTE*>(const_cast<char16_t*>(text.data()))};
}

// Releases an output blob of the data protection, wiped first: it may hold a password.
void ReleaseBlob(DATA_BLOB& blob) {
  OPENSSL_cleanse(blob.pbData, blob.cbData);
  LocalFree(blob.pbData);
  blob = {};
}

}  // namespace

bool ProtectString(const std::u16string& plainText, LPCWSTR userName, std::u16string& protectedText) {
  return ProtectString(plainText, userName, RunsUnderWow64(), protectedText);
}

bool ProtectString(const std::u16string& plainText, LPCWSTR userName, bool underWow64, std::u16string& protectedText) {
  const std::u16string entropy = PasswordEntropy(userName, underWow64);
  DATA_BLOB data = BlobOf(plainText);
  DATA_BLOB entropyBlob = BlobOf(entropy);
  DATA_BLOB sealed{};
  if (!CryptProtectData(&data, nullptr, &entropyBlob, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &sealed))
    return false;
  protectedText = HexEncode(sealed.pbData, static_cast<int>(sealed.cbData));
  ReleaseBlob(sealed);
  return true;
}

bool UnprotectString(const std::u16string& protectedText, LPCWSTR userName, std::u16string& plainText) {
  if (protectedText.empty()) return false;
  DWORD size = static_cast<DWORD>(protectedText.size() / 2);
  std::vector<BYTE> bytes(size);
  if (!HexDecode(protectedText, bytes.data(), size)) return false;
  const std::u16string entropy = PasswordEntropy(userName);
  DATA_BLOB sealed{size, bytes.data()};
  DATA_BLOB entropyBlob = BlobOf(entropy);
  DATA_BLOB opened{};
  if (!CryptUnprotectData(&sealed, nullptr, &entropyBlob, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &opened))
    return false;
  // The text ends at its first zero character; nothing after it is copied, and the room
  // is taken at once so that no partial copy is left behind in freed memory.
  std::u16string text;
  text.reserve(opened.cbData / sizeof(char16_t));
  for (std::size_t i = 0; i + 1 < opened.cbData; i += 2) {
    const auto unit = static_cast<char16_t>(opened.pbData[i] | opened.pbData[i + 1] << 8);
    if (unit == u'\0') break;
    text += unit;
  }
  ReleaseBlob(opened);
  plainText.swap(text);
  OPENSSL_cleanse(text.data(), text.size() * sizeof(char16_t));
  return true;
}
