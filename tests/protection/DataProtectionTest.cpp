/*
 * Checks protecting and opening data with a key that belongs to the test's machine. The helpers
 * turn byte vectors into blobs, make the call and free what it allocated, so most tests only
 * compare bytes and error codes. The error codes matter as much as the failure itself:
 * NTE_BAD_KEY_STATE stands for a key that is missing, damaged or not the blob's own, and
 * ERROR_INVALID_DATA for a damaged blob or the wrong entropy.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "machine/Faults.h"
#include "support/TestMachine.h"
#include "win32/DataProtection.h"
#include "win32/Memory.h"

namespace {

using Bytes = std::vector<BYTE>;

// The blob only points into the vector, which must outlive it and keep its size. The non-const
// reference keeps temporaries out.
DATA_BLOB blobOf(Bytes& bytes) { return {static_cast<DWORD>(bytes.size()), bytes.data()}; }

// Copies the bytes before freeing them, so it may be called once per blob; the pointer is dangling
// afterwards. LocalFree returns null on success.
Bytes takeBlob(DATA_BLOB& blob) {
  Bytes bytes(blob.pbData, blob.pbData + blob.cbData);
  EXPECT_EQ(LocalFree(blob.pbData), nullptr);
  return bytes;
}

// The arguments are taken by value because a blob needs a pointer to writable bytes, which the
// constants cannot give.
Bytes protect(Bytes data, Bytes entropy) {
  DATA_BLOB in = blobOf(data);
  DATA_BLOB extra = blobOf(entropy);
  DATA_BLOB out{};
  EXPECT_TRUE(CryptProtectData(&in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &out));
  return takeBlob(out);
}

// The opened data, or the error code of a refusal.
struct Opened {
  bool ok;
  Bytes data;
  DWORD error;
};

Opened unprotect(Bytes blob, Bytes entropy) {
  DATA_BLOB in = blobOf(blob);
  DATA_BLOB extra = blobOf(entropy);
  DATA_BLOB out{};
  // Resetting the last error first keeps a code left by an earlier call from being taken for this
  // one's.
  SetLastError(ERROR_SUCCESS);
  if (!CryptUnprotectData(&in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &out))
    return {false, {}, GetLastError()};
  return {true, takeBlob(out), ERROR_SUCCESS};
}

// Both hold text as two-byte units. The zero bytes inside would expose any handling that stops at
// the first zero.
const Bytes kSecret = {'p', 0, 'w', 0, '1', 0};
const Bytes kEntropy = {'s', 0, 'a', 0};

class DataProtectionTest : public kr::test::MachineTest {};

TEST_F(DataProtectionTest, OpensWithTheSameEntropyOnTheSameMachine) {
  const Bytes blob = protect(kSecret, kEntropy);
  const Opened opened = unprotect(blob, kEntropy);
  ASSERT_TRUE(opened.ok);
  EXPECT_EQ(opened.data, kSecret);
  EXPECT_NE(protect(kSecret, kEntropy), blob) << "each blob has its own nonce";
}

// Even empty data gives a blob with content, so success cannot be judged by the size of the opened
// data.
TEST_F(DataProtectionTest, EmptyDataGivesABlobThatOpensToNothing) {
  const Bytes blob = protect({}, kEntropy);
  EXPECT_FALSE(blob.empty());
  const Opened opened = unprotect(blob, kEntropy);
  ASSERT_TRUE(opened.ok);
  EXPECT_TRUE(opened.data.empty());
}

TEST_F(DataProtectionTest, OtherEntropyDoesNotOpen) {
  const Bytes blob = protect(kSecret, kEntropy);
  // The entropies are none at all, a shortened one, one with another letter, and the right one
  // with two zero bytes added. The last shows that trailing zeros count.
  for (const Bytes& other : {Bytes{}, Bytes{'s', 0}, Bytes{'s', 0, 'b', 0}, Bytes{'s', 0, 'a', 0, 0, 0}}) {
    const Opened opened = unprotect(blob, other);
    EXPECT_FALSE(opened.ok);
    EXPECT_EQ(opened.error, ERROR_INVALID_DATA);
  }
}

TEST_F(DataProtectionTest, DamagedOrShortenedBlobsFail) {
  const Bytes blob = protect(kSecret, kEntropy);
  struct Case {
    const char* what;
    Bytes blob;
    DWORD error;
  };
  // Flips a single bit in a copy, so each case damages one byte and the good blob stays as it was.
  auto flipped = [&](std::size_t at) {
    Bytes b = blob;
    b[at] ^= 0x01;
    return b;
  };
  // The offsets follow the blob's layout: marker from 0, version at 4, scope at 5, key id from 6,
  // nonce from 14, cipher text from 26 and the tag at the end. A change to the layout must move
  // them too. Only the key id gives NTE_BAD_KEY_STATE, because the blob then names a key this
  // machine does not have.
  const std::vector<Case> cases = {
      {"marker", flipped(0), ERROR_INVALID_DATA},
      {"version", flipped(4), ERROR_INVALID_DATA},
      {"scope", flipped(5), ERROR_INVALID_DATA},
      {"key id", flipped(6), NTE_BAD_KEY_STATE},
      {"nonce", flipped(14), ERROR_INVALID_DATA},
      {"cipher text", flipped(26), ERROR_INVALID_DATA},
      {"tag", flipped(blob.size() - 1), ERROR_INVALID_DATA},
      {"last byte cut", Bytes(blob.begin(), blob.end() - 1), ERROR_INVALID_DATA},
      {"header only", Bytes(blob.begin(), blob.begin() + 26), ERROR_INVALID_DATA},
      {"longer",
       [&] {
         Bytes b = blob;
         b.push_back(0);
         return b;
       }(),
       ERROR_INVALID_DATA},
      {"nothing", Bytes{}, ERROR_INVALID_DATA},
  };
  for (const auto& c : cases) {
    const Opened opened = unprotect(c.blob, kEntropy);
    EXPECT_FALSE(opened.ok) << c.what;
    EXPECT_EQ(opened.error, c.error) << c.what;
  }
}

TEST_F(DataProtectionTest, ABlobOfAnotherMachineDoesNotOpen) {
  const Bytes blob = protect(kSecret, kEntropy);
  // Creating a second machine makes it the one the calls run on, so the same blob and entropy now
  // meet another key.
  kr::test::TestMachine other;
  const Opened opened = unprotect(blob, kEntropy);
  EXPECT_FALSE(opened.ok);
  EXPECT_EQ(opened.error, NTE_BAD_KEY_STATE);
}

TEST_F(DataProtectionTest, TheMachineKeyIsMadeWithTheMachineForItsOwnerOnly) {
  const auto key = testMachine_.root() / "machine.key";
  struct stat info {};
  ASSERT_EQ(::stat(key.c_str(), &info), 0);
  // The mask drops the file type bits, leaving the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 32);
}

// The key is made with the machine and never again: a lost or damaged key fails every
// call, and no new key takes its place.
TEST_F(DataProtectionTest, AMissingOrDamagedMachineKeyFailsAndIsNotReplaced) {
  const auto key = testMachine_.root() / "machine.key";
  const Bytes blob = protect(kSecret, kEntropy);
  struct Case {
    const char* what;
    std::function<void()> damage;
  };
  // The key file holds 32 bytes, so 31 is the smallest cut.
  const std::vector<Case> cases = {
      {"missing", [&] { std::filesystem::remove(key); }},
      {"cut short", [&] { std::filesystem::resize_file(key, 31); }},
      {"empty", [&] { std::filesystem::resize_file(key, 0); }},
  };
  for (const auto& c : cases) {
    const auto saved = testMachine_.root() / "machine.key.saved";
    // The good key is saved before each damage and put back at the end of the round. Opening the
    // old blob after that shows that the damage alone caused the failures.
    std::filesystem::copy_file(key, saved, std::filesystem::copy_options::overwrite_existing);
    c.damage();
    Bytes data = kSecret;
    DATA_BLOB in = blobOf(data);
    DATA_BLOB out{};
    EXPECT_FALSE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &out)) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_KEY_STATE)) << c.what;
    EXPECT_EQ(unprotect(blob, kEntropy).error, static_cast<DWORD>(NTE_BAD_KEY_STATE)) << c.what;
    // After the removal the file must still be absent, which shows that neither failed call made a
    // new key.
    EXPECT_EQ(std::filesystem::exists(key), std::string(c.what) != "missing") << c.what;
    std::filesystem::rename(saved, key);
    EXPECT_TRUE(unprotect(blob, kEntropy).ok) << c.what;
  }
}

TEST_F(DataProtectionTest, RefusesWhatItDoesNotOffer) {
  Bytes data = kSecret;
  DATA_BLOB in = blobOf(data);
  DATA_BLOB out{};
  int reserved = 0;
  struct Case {
    const char* what;
    DATA_BLOB* dataIn;
    LPCWSTR description;
    void* reserved;
    DWORD flags;
    DATA_BLOB* dataOut;
    DWORD error;
  };
  // Each case departs from an accepted call in one respect, so its error code belongs to that
  // respect alone.
  const std::vector<Case> cases = {
      {"user scope", &in, nullptr, nullptr, 0, &out, ERROR_NOT_SUPPORTED},
      {"description", &in, u"d", nullptr, CRYPTPROTECT_LOCAL_MACHINE, &out, ERROR_NOT_SUPPORTED},
      {"no output", &in, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, nullptr, ERROR_INVALID_PARAMETER},
      {"no input", nullptr, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &out, ERROR_INVALID_PARAMETER},
      {"reserved", &in, nullptr, &reserved, CRYPTPROTECT_LOCAL_MACHINE, &out, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(CryptProtectData(c.dataIn, c.description, nullptr, c.reserved, nullptr, c.flags, c.dataOut)) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // All cases share this output, so a null pointer here shows that no refused call allocated
  // anything.
  EXPECT_EQ(out.pbData, nullptr);
}

TEST_F(DataProtectionTest, AnArmedFaultFailsTheCallWithItsCode) {
  // The last argument limits the fault to one call, so the same call succeeds when repeated.
  kr::machine::armFault("CryptProtectData", ERROR_GEN_FAILURE, 1);
  Bytes data = kSecret;
  DATA_BLOB in = blobOf(data);
  DATA_BLOB out{};
  EXPECT_FALSE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &out));
  EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
  EXPECT_TRUE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &out));
  LocalFree(out.pbData);
}

TEST_F(DataProtectionTest, AskedForTheDescriptionGivesTheEmptyText) {
  Bytes blob = protect(kSecret, {});
  DATA_BLOB in = blobOf(blob);
  DATA_BLOB out{};
  LPWSTR description = nullptr;
  // Protecting with empty entropy and opening with none at all match. The flags are 0 here, so
  // opening a machine blob does not need the machine flag repeated. Description and data are
  // separate allocations, each freed on its own.
  ASSERT_TRUE(CryptUnprotectData(&in, &description, nullptr, nullptr, nullptr, 0, &out));
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(description[0], u'\0');
  LocalFree(description);
  EXPECT_EQ(takeBlob(out), kSecret);
}

}  // namespace
