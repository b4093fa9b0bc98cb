// The cipher of the passwords that travel in a silent installation's command line:
// AES-256-CBC with key and IV from EVP_BytesToKey over a pass phrase, extra bytes of the
// form and the form's salt, written as upper-case hexadecimal text behind a marker.
//   unmarked        hex                the basic salt, no extra bytes
//   "{KRE_DT_1}"    hex                the dated salt, the local day of the month
//   "{KRE_DBE_1}"   hex                the database-bound salt, 4 bytes of an MD5 digest
#pragma once

#include <openssl/evp.h>

#include <string>

#include "system/ValueSalts.h"

enum ValueForm { kUnmarkedValue = 0, kDatedValue = 1, kDatabaseBoundValue = 2 };

inline constexpr const char16_t* kDatedMarker = u"{KRE_DT_1}";
inline constexpr const char16_t* kDatabaseBoundMarker = u"{KRE_DBE_1}";

// The form of value, whose leading marker ("{" up to the first "}") is removed. Only the
// two markers above, exactly, and only with text behind them, name a form; any other
// marker is removed and the value is unmarked. A "{" without "}" is no marker.
int ParseEncryptionMarker(std::u16string& value);

// Derives key and IV and readies context to encrypt or decrypt. salt is 8 bytes; extra
// bytes are used when both the pointer and the count are non-zero.
bool InitValueCipher(EVP_CIPHER_CTX* context, const char* passPhrase, const unsigned char* salt, bool decrypt,
                     const unsigned char* extra, int extraCount);

// The hexadecimal cipher text of the plain text's UTF-16LE units; empty when the cipher fails.
std::u16string EncryptToHex(const std::u16string& plainText, EVP_CIPHER_CTX* context);

// The plain text, or the empty text when the hexadecimal text does not open: an odd
// length, a cipher text that fails the padding check, or one that opens to text that is
// not well-formed UTF-16 free of control characters (what a wrong key gives).
std::u16string DecryptFromHex(const std::u16string& hexText, EVP_CIPHER_CTX* context);

// Sets storedText to the dated form of plainText, keyed to today's local day of the
// month. True when storedText is not empty afterwards; on failure it is left as it was.
bool EncryptDatedValue(const std::u16string& plainText, const char* passPhrase, std::u16string& storedText,
                       const ValueSalts& salts);

// Opens any form into plainText (databaseText, null when there is none, keys the
// database-bound form). True when plainText is not empty afterwards. plainText is left as
// it was when no key could be derived, and emptied when the value does not open.
bool DecryptStoredValue(std::u16string storedText, const char* passPhrase, const char16_t* databaseText,
                        std::u16string& plainText, const ValueSalts& salts);
