// A machine-scope blob is AES-256-GCM under the machine key:
//   "KRDP" | version 1 | scope 1 | key id (8) | nonce (12) | cipher text | tag (16)
// The header and the entropy are authenticated with the data, so a blob opens only with
// its machine's key and the same entropy, and any change to it is found.
#include "win32/DataProtection.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstring>
#include <memory>
#include <vector>

#include "machine/Faults.h"
#include "machine/Machine.h"
#include "machine/MachineKey.h"
#include "win32/Memory.h"

namespace {

using kr::machine::MachineKey;

constexpr BYTE kMagic[4] = {'K', 'R', 'D', 'P'};
constexpr BYTE kVersion = 1;
constexpr BYTE kMachineScope = 1;
constexpr std::size_t kKeyIdSize = 8;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kHeaderSize = sizeof kMagic + 2 + kKeyIdSize + kNonceSize;
constexpr std::size_t kKeyIdAt = sizeof kMagic + 2;
constexpr std::size_t kNonceAt = kKeyIdAt + kKeyIdSize;

// The machine key, wiped when it goes out of scope.
struct ScopedKey {
  MachineKey key = kr::machine::machineKey(kr::machine::Machine::current().root());
  ~ScopedKey() { OPENSSL_cleanse(key.data(), key.size()); }
};

// Names the key without giving it away: the first bytes of a hash over it.
void keyId(const MachineKey& key, BYTE* id) {
  static constexpr char kLabel[] = "KRDP key id";
  std::vector<BYTE> input(kLabel, kLabel + sizeof kLabel);
  input.insert(input.end(), key.begin(), key.end());
  BYTE digest[SHA256_DIGEST_LENGTH];
  SHA256(input.data(), input.size(), digest);
  OPENSSL_cleanse(input.data(), input.size());
  std::memcpy(id, digest, kKeyIdSize);
}

struct CipherContext {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx{EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free};
};

bool blobValid(const DATA_BLOB* blob) { return blob && (blob->pbData || blob->cbData == 0); }

// Adds the header and the entropy as authenticated data.
bool addAssociatedData(EVP_CIPHER_CTX* ctx, const BYTE* header, const DATA_BLOB* entropy) {
  int ignored = 0;
  if (EVP_CipherUpdate(ctx, nullptr, &ignored, header, static_cast<int>(kHeaderSize)) != 1) return false;
  if (entropy && entropy->cbData &&
      EVP_CipherUpdate(ctx, nullptr, &ignored, entropy->pbData, static_cast<int>(entropy->cbData)) != 1)
    return false;
  return true;
}

using kr::win32::fail;

// The armed code of a data-protection fault point, set as the last error.
bool faulted(const char* point) {
  const auto code = kr::machine::takeFault(point);
  if (code) SetLastError(static_cast<DWORD>(*code));
  return code.has_value();
}

// The output block of a call: LocalAlloc memory, wiped and freed unless handed over.
struct OutputBlock {
  BYTE* data = nullptr;
  std::size_t size = 0;
  explicit OutputBlock(std::size_t bytes) : data(static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, bytes))), size(bytes) {}
  ~OutputBlock() {
    if (data) {
      OPENSSL_cleanse(data, size);
      LocalFree(data);
    }
  }
  void handOver(DATA_BLOB* out, std::size_t used) {
    out->pbData = data;
    out->cbData = static_cast<DWORD>(used);
    data = nullptr;
  }
};

BOOL seal(const DATA_BLOB* dataIn, const DATA_BLOB* entropy, DATA_BLOB* dataOut) {
  const ScopedKey machine;
  OutputBlock out(kHeaderSize + dataIn->cbData + kTagSize);
  if (!out.data) return fail(ERROR_NOT_ENOUGH_MEMORY);
  BYTE* header = out.data;
  std::memcpy(header, kMagic, sizeof kMagic);
  header[4] = kVersion;
  header[5] = kMachineScope;
  keyId(machine.key, header + kKeyIdAt);
  CipherContext cipher;
  int written = 0;
  int last = 0;
  BYTE* body = out.data + kHeaderSize;
  const bool sealed =
      RAND_bytes(header + kNonceAt, static_cast<int>(kNonceSize)) == 1 && cipher.ctx &&
      EVP_EncryptInit_ex(cipher.ctx.get(), EVP_aes_256_gcm(), nullptr, machine.key.data(), header + kNonceAt) == 1 &&
      addAssociatedData(cipher.ctx.get(), header, entropy) &&
      (dataIn->cbData == 0 ||
       EVP_EncryptUpdate(cipher.ctx.get(), body, &written, dataIn->pbData, static_cast<int>(dataIn->cbData)) == 1) &&
      EVP_EncryptFinal_ex(cipher.ctx.get(), body + written, &last) == 1 &&
      EVP_CIPHER_CTX_ctrl(cipher.ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), body + dataIn->cbData) ==
          1;
  if (!sealed) return fail(ERROR_GEN_FAILURE);
  out.handOver(dataOut, out.size);
  return TRUE;
}

BOOL unseal(const DATA_BLOB* dataIn, const DATA_BLOB* entropy, DATA_BLOB* dataOut) {
  const BYTE* header = dataIn->pbData;
  if (dataIn->cbData < kHeaderSize + kTagSize || std::memcmp(header, kMagic, sizeof kMagic) != 0 ||
      header[4] != kVersion || header[5] != kMachineScope)
    return fail(ERROR_INVALID_DATA);
  const ScopedKey machine;
  BYTE id[kKeyIdSize];
  keyId(machine.key, id);
  if (std::memcmp(id, header + kKeyIdAt, kKeyIdSize) != 0) return fail(NTE_BAD_KEY_STATE);
  const std::size_t size = dataIn->cbData - kHeaderSize - kTagSize;
  OutputBlock out(size);
  if (!out.data) return fail(ERROR_NOT_ENOUGH_MEMORY);
  std::vector<BYTE> tag(header + dataIn->cbData - kTagSize, header + dataIn->cbData);
  CipherContext cipher;
  int written = 0;
  int last = 0;
  const bool opened =
      cipher.ctx &&
      EVP_DecryptInit_ex(cipher.ctx.get(), EVP_aes_256_gcm(), nullptr, machine.key.data(), header + kNonceAt) == 1 &&
      addAssociatedData(cipher.ctx.get(), header, entropy) &&
      (size == 0 ||
       EVP_DecryptUpdate(cipher.ctx.get(), out.data, &written, header + kHeaderSize, static_cast<int>(size)) == 1) &&
      EVP_CIPHER_CTX_ctrl(cipher.ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) == 1 &&
      EVP_DecryptFinal_ex(cipher.ctx.get(), out.data + written, &last) == 1;
  if (!opened) return fail(ERROR_INVALID_DATA);
  out.handOver(dataOut, size);
  return TRUE;
}

// The arguments both calls share; false with the last error set when they are unusable.
bool argumentsUsable(const DATA_BLOB* dataIn, const DATA_BLOB* entropy, const void* reserved,
                     const CRYPTPROTECT_PROMPTSTRUCT* prompt, const DATA_BLOB* dataOut) {
  if (!blobValid(dataIn) || !dataOut || reserved || (entropy && !blobValid(entropy))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (prompt) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  return true;
}

template <typename Work>
BOOL guarded(Work work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return fail(ERROR_NOT_ENOUGH_MEMORY);
  } catch (const kr::machine::MachineError&) {
    // The machine key is missing or damaged: what Windows answers when its key is unusable.
    return fail(NTE_BAD_KEY_STATE);
  } catch (const std::exception&) {
    return fail(ERROR_GEN_FAILURE);
  }
}

}  // namespace

extern "C" {

BOOL WINAPI CryptProtectData(DATA_BLOB* dataIn, LPCWSTR description, DATA_BLOB* entropy, void* reserved,
                             CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* dataOut) {
  if (!argumentsUsable(dataIn, entropy, reserved, prompt, dataOut)) return FALSE;
  if (description || !(flags & CRYPTPROTECT_LOCAL_MACHINE)) return fail(ERROR_NOT_SUPPORTED);
  if (faulted("CryptProtectData")) return FALSE;
  return guarded([&] { return seal(dataIn, entropy, dataOut); });
}

BOOL WINAPI CryptUnprotectData(DATA_BLOB* dataIn, LPWSTR* description, DATA_BLOB* entropy, void* reserved,
                               CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD, DATA_BLOB* dataOut) {
  if (!argumentsUsable(dataIn, entropy, reserved, prompt, dataOut)) return FALSE;
  if (faulted("CryptUnprotectData")) return FALSE;
  return guarded([&] {
    if (!unseal(dataIn, entropy, dataOut)) return FALSE;
    // Blobs made here carry no description: asked for, it is the empty text.
    if (description) {
      *description = static_cast<LPWSTR>(LocalAlloc(LMEM_ZEROINIT, sizeof(WCHAR)));
      if (!*description) {
        OPENSSL_cleanse(dataOut->pbData, dataOut->cbData);
        LocalFree(dataOut->pbData);
        dataOut->pbData = nullptr;
        return fail(ERROR_NOT_ENOUGH_MEMORY);
      }
    }
    return TRUE;
  });
}

}  // extern "C"
