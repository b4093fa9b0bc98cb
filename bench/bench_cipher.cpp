// Cost of the stored-value cipher's dated encryption and its opening, beside the same work
// done with the same bare OpenSSL EVP calls in the same run: local day, key derivation, the
// context made ready and restarted, AES-256-CBC over the UTF-16LE text, and hexadecimal text.
// On a busy machine compare them with --benchmark_repetitions=20
// --benchmark_enable_random_interleaving=true, so that changing load falls on both alike.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstring>
#include <ctime>
#include <string>

#include "support/TemporaryMachine.h"
#include "system/ValueCipher.h"

namespace {

// The phrase and one byte for the day must fit the 16 bytes of data in BareInit, which allows at
// most 15 characters.
constexpr const char* kPassPhrase = "s.d.t";
const std::u16string kPassword = u"Correct-Horse-9";

// Made on the first call and shared by the benchmarks until the program ends. Each calls it before
// its loop, so the setup is not timed.
TemporaryMachine& machine() {
  static TemporaryMachine m;
  return m;
}

// Key, IV and cipher context as the bare calls make them; decrypt selects the direction.
bool BareInit(EVP_CIPHER_CTX* context, bool decrypt) {
  const std::time_t now = std::time(nullptr);
  struct tm fields {};
  localtime_r(&now, &fields);
  unsigned char data[16];
  const std::size_t phrase = std::char_traits<char>::length(kPassPhrase);
  std::memcpy(data, kPassPhrase, phrase);
  // The day goes in as one raw byte, not as digits, so the five characters of the phrase become
  // six bytes of input. Text and opening must fall on the same local day for their keys to match.
  data[phrase] = static_cast<unsigned char>(fields.tm_mday);
  unsigned char key[32];
  unsigned char iv[16];
  // Returns the key length, 32 for AES-256. Key and IV together take 48 bytes, which needs three
  // SHA-1 digests of 20 bytes, each hashed twice.
  if (EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha1(), reinterpret_cast<const unsigned char*>("kq908071"), data,
                     static_cast<int>(phrase + 1), 2, key, iv) != 32)
    return false;
  return (decrypt ? EVP_DecryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key, iv)
                  : EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key, iv)) == 1;
}

std::string BareEncryptToHex(const std::u16string& plain) {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  // Padding adds 1 to 16 bytes, so the text may have at most 127 characters: 254 bytes are padded
  // to 256. The password's 15 characters are 30 bytes, padded to 32, which gives 64 hexadecimal
  // digits.
  unsigned char out[256];
  int written = 0;
  int last = 0;
  std::string hex;
  // The second call, with only null arguments, keeps the key and IV and restarts the context, so
  // that this step is part of the measured cost.
  if (BareInit(context, false) && EVP_EncryptInit_ex(context, nullptr, nullptr, nullptr, nullptr) == 1 &&
      EVP_EncryptUpdate(context, out, &written, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size() * 2)) == 1 &&
      EVP_EncryptFinal_ex(context, out + written, &last) == 1) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    hex.reserve(static_cast<std::size_t>(written + last) * 2);
    for (int i = 0; i < written + last; ++i) {
      hex += kDigits[out[i] >> 4];
      hex += kDigits[out[i] & 0xF];
    }
  }
  // Reached on failure too, where hex is still empty.
  EVP_CIPHER_CTX_free(context);
  return hex;
}

std::u16string BareDecryptHex(const std::string& hex) {
  unsigned char in[256];
  // Understands only the uppercase digits that BareEncryptToHex writes; 'B' gives 11.
  const auto nibble = [](char c) { return static_cast<unsigned char>(c <= '9' ? c - '0' : c - 'A' + 10); };
  for (std::size_t i = 0; i < hex.size() / 2; ++i)
    in[i] = static_cast<unsigned char>(nibble(hex[i * 2]) << 4 | nibble(hex[i * 2 + 1]));
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  // One block more than the input, since EVP_DecryptUpdate may need room for it.
  unsigned char out[256 + 16];
  int written = 0;
  int last = 0;
  std::u16string plain;
  if (BareInit(context, true) && EVP_DecryptUpdate(context, out, &written, in, static_cast<int>(hex.size() / 2)) == 1 &&
      EVP_DecryptFinal_ex(context, out + written, &last) == 1)
    plain.assign(reinterpret_cast<const char16_t*>(out), static_cast<std::size_t>(written + last) / 2);
  EVP_CIPHER_CTX_free(context);
  return plain;
}

void BM_EncryptDatedValue(benchmark::State& state) {
  machine();
  const ValueSalts salts;
  for (auto _ : state) {
    // Declared inside the loop so that every pass starts with an empty string and pays for its
    // allocation.
    std::u16string stored;
    benchmark::DoNotOptimize(EncryptDatedValue(kPassword, kPassPhrase, stored, salts));
    benchmark::DoNotOptimize(stored);
  }
}
BENCHMARK(BM_EncryptDatedValue);

void BM_BareEvpEncrypt(benchmark::State& state) {
  machine();
  for (auto _ : state) benchmark::DoNotOptimize(BareEncryptToHex(kPassword));
}
BENCHMARK(BM_BareEvpEncrypt);

void BM_DecryptStoredValue(benchmark::State& state) {
  machine();
  const ValueSalts salts;
  std::u16string stored;
  // After SkipWithError the loop below runs no passes, so a failed setup yields an error and not a
  // time.
  if (!EncryptDatedValue(kPassword, kPassPhrase, stored, salts)) state.SkipWithError("cannot encrypt");
  for (auto _ : state) {
    std::u16string plain;
    benchmark::DoNotOptimize(DecryptStoredValue(stored, kPassPhrase, nullptr, plain, salts));
    benchmark::DoNotOptimize(plain);
  }
}
BENCHMARK(BM_DecryptStoredValue);

void BM_BareEvpDecrypt(benchmark::State& state) {
  machine();
  // Encrypted once before the loop, so that only the opening is timed.
  const std::string hex = BareEncryptToHex(kPassword);
  for (auto _ : state) benchmark::DoNotOptimize(BareDecryptHex(hex));
}
BENCHMARK(BM_BareEvpDecrypt);

}  // namespace
