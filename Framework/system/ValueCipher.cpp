/*
 * Encrypts and decrypts texts with a key derived afresh for each stored value. EncryptDatedValue
 * and DecryptStoredValue each create a context, let InitValueCipher derive key and IV into it, and
 * pass it on to EncryptToHex or DecryptFromHex. The marker in front of the text selects the salt
 * and the extra bytes, and both directions must feed the same bytes into the derivation. The
 * buffers for pass phrase, key, IV and plain bytes are wiped when their scope ends.
 */
#include "system/ValueCipher.h"

#include <openssl/crypto.h>

#include <cstring>
#include <memory>
#include <vector>

#include "crt/Time.h"
#include "system/HexText.h"
#include "system/WipeOnExit.h"

namespace {

constexpr int kKeyLength = 32;
constexpr int kIvLength = 16;
constexpr int kBlockLength = 16;
constexpr int kSaltLength = 8;

// Bytes of a secret's work: on the stack when they fit, wiped when the scope ends.
class WorkBuffer {
 public:
  explicit WorkBuffer(std::size_t size) : size_(size) {
    // Up to 128 bytes stay in local_; 129 go to the heap. The vector is not resized again, so
    // pointers from bytes() stay valid for the buffer's lifetime.
    if (size > sizeof local_) heap_.resize(size);
  }
  ~WorkBuffer() { OPENSSL_cleanse(bytes(), size_); }
  WorkBuffer(const WorkBuffer&) = delete;
  WorkBuffer& operator=(const WorkBuffer&) = delete;
  unsigned char* bytes() { return heap_.empty() ? local_ : heap_.data(); }
  std::size_t size() const { return size_; }

 private:
  unsigned char local_[128];
  std::vector<unsigned char> heap_;
  std::size_t size_;
};

struct ContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter>;

// The day of the month of the machine's local time, 0 when it cannot be formed.
unsigned char LocalDayOfMonth() {
  const __time64_t now = _time64(nullptr);
  struct tm fields {};
  // 0 lies outside the real days 1 to 31, so it still gives a usable key byte.
  if (_localtime64_s(&fields, &now) != 0) return 0;
  return static_cast<unsigned char>(fields.tm_mday);
}

const unsigned char* SaltBytes(const std::string& salt) {
  // EVP_BytesToKey reads exactly 8 salt bytes whatever the string holds. Any other length becomes
  // null here, which InitValueCipher refuses.
  return salt.size() == kSaltLength ? reinterpret_cast<const unsigned char*>(salt.data()) : nullptr;
}

// A control character (C0, DEL, C1) or a surrogate without its partner: what a key other
// than the one the text was made with gives nearly always.
bool IsPrintableUtf16(const std::u16string& units) {
  const std::size_t count = units.size();
  for (std::size_t i = 0; i < count; ++i) {
    const char16_t unit = units[i];
    if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F)) return false;
    // A low surrogate met here has no partner, because the low half of a valid pair is skipped
    // below.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 == count || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
      // Steps over the low half: D83D DE00 passes as one pair, while DE00 on its own would be
      // rejected.
      ++i;
    }
  }
  return true;
}

// The first four bytes of the MD5 digest of the text's UTF-16LE units.
bool DatabaseKeyBytes(const char16_t* databaseText, unsigned char (&bytes)[4]) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const std::size_t units = std::char_traits<char16_t>::length(databaseText);
  if (EVP_Digest(databaseText, units * sizeof(char16_t), digest, &length, EVP_md5(), nullptr) != 1 || length < 4)
    return false;
  // bytes is a reference to an array, so sizeof is 4 and the other 12 bytes of the digest are
  // dropped.
  std::memcpy(bytes, digest, sizeof bytes);
  return true;
}

}  // namespace

int ParseEncryptionMarker(std::u16string& value) {
  if (value.empty() || value[0] != u'{') return kUnmarkedValue;
  const std::size_t close = value.find(u'}');
  if (close == std::u16string::npos) return kUnmarkedValue;
  const std::size_t markerLength = close + 1;
  int form = kUnmarkedValue;
  // A marker with nothing behind it names no form: "{KRE_DT_1}" has 10 characters and markerLength
  // is 10, so the value ends up unmarked and empty.
  if (value.size() > markerLength) {
    const std::u16string_view marker(value.data(), markerLength);
    if (marker == kDatedMarker)
      form = kDatedValue;
    else if (marker == kDatabaseBoundMarker)
      form = kDatabaseBoundValue;
  }
  // The marker view points into value, so the erase has to follow the comparisons.
  value.erase(0, markerLength);
  return form;
}

bool InitValueCipher(EVP_CIPHER_CTX* context, const char* passPhrase, const unsigned char* salt, bool decrypt,
                     const unsigned char* extra, int extraCount) {
  if (!context || !passPhrase || !salt) return false;
  const std::size_t phraseLength = std::strlen(passPhrase);
  // A null pointer or a count of zero or less means no extra bytes, as for the unmarked form.
  const std::size_t extraLength = extra && extraCount > 0 ? static_cast<std::size_t>(extraCount) : 0;
  WorkBuffer data(phraseLength + extraLength);
  // The phrase comes first and the extra bytes directly after it; changing this order changes the
  // key and leaves existing values unreadable.
  std::memcpy(data.bytes(), passPhrase, phraseLength);
  if (extraLength) std::memcpy(data.bytes() + phraseLength, extra, extraLength);

  unsigned char key[kKeyLength];
  unsigned char iv[kIvLength];
  const WipeOnExit wipeKey(key, sizeof key);
  const WipeOnExit wipeIv(iv, sizeof iv);
  const EVP_CIPHER* cipher = EVP_aes_256_cbc();
  // Key and IV together take 48 bytes and a SHA-1 digest gives 20, so three chained digests are
  // used, each hashed twice. The digest, the count of 2 and the salt are part of the stored
  // format.
  if (EVP_BytesToKey(cipher, EVP_sha1(), salt, data.bytes(), static_cast<int>(data.size()), 2, key, iv) != kKeyLength)
    return false;
  const int ready = decrypt ? EVP_DecryptInit_ex(context, cipher, nullptr, key, iv)
                            : EVP_EncryptInit_ex(context, cipher, nullptr, key, iv);
  return ready == 1;
}

std::u16string EncryptToHex(const std::u16string& plainText, EVP_CIPHER_CTX* context) {
  const int plainLength = static_cast<int>(plainText.size() * sizeof(char16_t));
  // Padding adds 1 to 16 bytes: 3 characters (6 bytes) become 16, and 8 characters (16 bytes)
  // become 32.
  WorkBuffer work(static_cast<std::size_t>(plainLength) + kBlockLength);
  int written = 0;
  int last = 0;
  // With null arguments the context keeps its cipher, key and IV and starts a new message, so one
  // context can serve several texts.
  if (EVP_EncryptInit_ex(context, nullptr, nullptr, nullptr, nullptr) != 1 ||
      EVP_EncryptUpdate(context, work.bytes(), &written, reinterpret_cast<const unsigned char*>(plainText.data()),
                        plainLength) != 1 ||
      EVP_EncryptFinal_ex(context, work.bytes() + written, &last) != 1)
    return {};
  return HexEncode(work.bytes(), written + last);
}

std::u16string DecryptFromHex(const std::u16string& hexText, EVP_CIPHER_CTX* context) {
  // Each byte is written as two digits, so an odd length cannot be whole.
  if (hexText.size() % 2 != 0) return {};
  DWORD cipherLength = static_cast<DWORD>(hexText.size() / 2);
  // The cipher text is no secret: its bytes need no wiping.
  unsigned char local[128];
  std::vector<unsigned char> heap(cipherLength > sizeof local ? cipherLength : 0);
  unsigned char* cipherBytes = heap.empty() ? local : heap.data();
  // An empty text skips the decoding; the final step then finds no block to unpad, and the result
  // is empty as well.
  if (cipherLength && !HexDecode(hexText, cipherBytes, cipherLength)) return {};

  // OpenSSL may need room for one block more than the input while decrypting with padding.
  WorkBuffer plainBytes(cipherLength + kBlockLength);
  int written = 0;
  int last = 0;
  if (EVP_DecryptInit_ex(context, nullptr, nullptr, nullptr, nullptr) != 1 ||
      EVP_DecryptUpdate(context, plainBytes.bytes(), &written, cipherBytes, static_cast<int>(cipherLength)) != 1 ||
      EVP_DecryptFinal_ex(context, plainBytes.bytes() + written, &last) != 1)
    return {};
  const std::size_t byteCount = static_cast<std::size_t>(written + last);
  // Text made by EncryptToHex is whole UTF-16 units free of control characters.
  if (byteCount % 2 != 0) return {};
  std::u16string plain(byteCount / 2, u'\0');
  std::memcpy(plain.data(), plainBytes.bytes(), byteCount);
  if (IsPrintableUtf16(plain)) return plain;
  // plain is a second copy that WorkBuffer does not cover, so a rejected text is wiped here. A
  // text that is returned is left to the caller to wipe.
  OPENSSL_cleanse(plain.data(), byteCount);
  return {};
}

bool EncryptDatedValue(const std::u16string& plainText, const char* passPhrase, std::u16string& storedText,
                       const ValueSalts& salts) {
  // The day becomes the last byte of the key material, so a value made on the 14th gets a
  // different key on the 15th.
  const unsigned char day = LocalDayOfMonth();
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context || !InitValueCipher(context.get(), passPhrase, SaltBytes(salts.dated), false, &day, 1)) return false;
  const std::u16string hex = EncryptToHex(plainText, context.get());
  if (!hex.empty()) storedText.assign(kDatedMarker).append(hex);
  return !storedText.empty();
}

bool DecryptStoredValue(std::u16string storedText, const char* passPhrase, const char16_t* databaseText,
                        std::u16string& plainText, const ValueSalts& salts) {
  // storedText is the function's own copy; after this call it holds only the hexadecimal digits,
  // and the caller's text keeps its marker.
  const int form = ParseEncryptionMarker(storedText);
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context) return false;
  bool ready = false;
  if (form == kDatedValue) {
    const unsigned char day = LocalDayOfMonth();
    ready = InitValueCipher(context.get(), passPhrase, SaltBytes(salts.dated), true, &day, 1);
  } else if (form == kDatabaseBoundValue) {
    unsigned char keyBytes[4];
    // Without a database text ready stays false, and the function returns before plainText is
    // touched.
    ready = databaseText && DatabaseKeyBytes(databaseText, keyBytes) &&
            InitValueCipher(context.get(), passPhrase, SaltBytes(salts.databaseBound), true, keyBytes, 4);
  } else {
    ready = InitValueCipher(context.get(), passPhrase, SaltBytes(salts.basic), true, nullptr, 0);
  }
  if (!ready) return false;
  plainText = DecryptFromHex(storedText, context.get());
  return !plainText.empty();
}
