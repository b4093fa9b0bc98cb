// The stored-value cipher against cipher texts made outside the project (key and IV by
// EVP_BytesToKey's rule in Python's hashlib, AES-256-CBC by the openssl command line).
#include <gtest/gtest.h>

#include <string>

#include "crt/Utf.h"
#include "machine/Clock.h"
#include "machine/RegistryStore.h"
#include "support/TestMachine.h"
#include "system/ValueCipher.h"

namespace {

using kr::machine::registry::Root;

constexpr const char* kPhrase = "s.d.t";
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
// The test clock starts on 2026-01-15 at noon UTC.
constexpr const char16_t* kDated15 = u"{KRE_DT_1}647B43645075B83846D047B7D63CD501865FDCF7C07A65495108888AF0A40042";

class ValueCipherTest : public kr::test::MachineTest {
 protected:
  void setSalt(const char* name, const std::string& text) {
    kr::machine::registry::setString(testMachine_.machine().db(), Root::LocalMachine, "SOFTWARE\\Corvane\\Tallyvane",
                                     name, text);
  }
  static void moveClock(std::int64_t ms) { kr::machine::useVirtualClock(kr::test::kTestEpochMs + ms); }

  static std::u16string encrypt(const std::u16string& plain, const char* phrase = kPhrase) {
    std::u16string stored;
    EXPECT_TRUE(EncryptDatedValue(plain, phrase, stored, ReadValueSalts()));
    return stored;
  }
  // The plain text, or "<closed>" when the value does not open.
  static std::u16string decrypt(const std::u16string& stored, const char* phrase = kPhrase,
                                const char16_t* database = nullptr) {
    std::u16string plain = u"untouched";
    if (!DecryptStoredValue(stored, phrase, database, plain, ReadValueSalts())) {
      EXPECT_TRUE(plain.empty() || plain == u"untouched");
      return u"<closed>";
    }
    return plain;
  }
};

TEST_F(ValueCipherTest, OpensEveryFormMadeOutsideTheProject) {
  struct Case {
    const char16_t* stored;
    const char16_t* database;
    const char16_t* plain;
  };
  const Case cases[] = {
      {kDated15, nullptr, u"Secret#1"},
      {u"{KRE_DT_1}B968573342876D1F8B5E960E88EE2BC8", nullptr, u"<closed>"},  // the empty text opens to nothing
      {u"{KRE_DT_1}AE5E2FA145FFE04D11DE9DE324741BE99B6AA0C4BB36A551207B2F2F90F866C0", nullptr, u"Pässwörd€"},
      {u"93FB5BA3692BDAF3A1D2294DC43F24E4", nullptr, u"pw"},
      {u"93fb5ba3692bdaf3a1d2294dc43f24e4", nullptr, u"pw"},
      {u"{KRE_B_1}93FB5BA3692BDAF3A1D2294DC43F24E4", nullptr, u"pw"},
      {u"{KRE_DBE_1}01B1191E2629AAD643C534BA80B13612", u"Tallyvane", u"dbpass"},
      {u"{KRE_DBE_1}01B1191E2629AAD643C534BA80B13612", u"tallyvane", u"<closed>"},
      {u"{KRE_DBE_1}01B1191E2629AAD643C534BA80B13612", nullptr, u"<closed>"},
  };
  for (const auto& c : cases) EXPECT_EQ(decrypt(c.stored, kPhrase, c.database), c.plain);
}

TEST_F(ValueCipherTest, EncryptsTheDatedFormAsMadeOutsideTheProject) {
  EXPECT_EQ(encrypt(u"Secret#1"), kDated15);
  EXPECT_EQ(encrypt(u""), u"{KRE_DT_1}B968573342876D1F8B5E960E88EE2BC8");
  EXPECT_EQ(encrypt(u"1234567").size(), 10u + 32u);
  EXPECT_EQ(encrypt(u"12345678").size(), 10u + 64u);
}

TEST_F(ValueCipherTest, ADatedValueOpensOnlyOnTheSameDayOfTheMonth) {
  moveClock(31 * kDayMs);  // 2026-02-15
  EXPECT_EQ(decrypt(kDated15), u"Secret#1");
  moveClock(kDayMs);  // 2026-01-16
  EXPECT_EQ(decrypt(kDated15), u"<closed>");
  EXPECT_EQ(encrypt(u"Secret#1"), u"{KRE_DT_1}D87361255DC03E848D7983D0E983222746970C6EF56DA6D65E3A79DB6F14A982");
}

TEST_F(ValueCipherTest, TheDayIsTheMachinesLocalDay) {
  moveClock(14 * 3600 * 1000);  // 2026-01-16 02:00 UTC, still the 15th five hours west
  EXPECT_EQ(decrypt(kDated15), u"<closed>");
  testMachine_.machine().setFact("time.zone", "EST5");
  EXPECT_EQ(decrypt(kDated15), u"Secret#1");
}

TEST_F(ValueCipherTest, ValuesThatDoNotOpenGiveFalseAndAnEmptyText) {
  const std::u16string longValue = encrypt(u"a password of many blocks, longer than three of them");
  const char16_t* values[] = {
      u"",
      u"{KRE_DT_1}",  // a bare marker is an empty unmarked value
      u"{kre_dt_1}647B43645075B83846D047B7D63CD501865FDCF7C07A65495108888AF0A40042",  // opened as unmarked
      u"{KRE_DT_1}647B43645075B83846D047B7D63CD501865FDCF7C07A65495108888AF0A4004",   // odd length
      u"{KRE_DT_1}647B43645075B83846D047B7D63CD501865FDCF7C07A65495108888AF0A400",    // not whole blocks
      u"{647B43645075B83846D047B7D63CD501",  // "{" without "}" stays in the hexadecimal text
      u"plain-password",
      u"Sixteen-chars-pwSixteen-chars-pw",  // 32 characters that hold no hexadecimal number
  };
  for (const char16_t* value : values) EXPECT_EQ(decrypt(value), u"<closed>") << kr::toUtf8(value);
  EXPECT_EQ(decrypt(longValue, "x.d.t"), u"<closed>");
  EXPECT_EQ(decrypt(longValue), u"a password of many blocks, longer than three of them");
}

// Cipher texts under the right key whose plain bytes are no text that EncryptToHex makes:
// what a wrong key gives when its last block passes the padding check by chance.
TEST_F(ValueCipherTest, OpensOnlyToWellFormedTextWithoutControlCharacters) {
  struct Case {
    const char16_t* hex;
    const char16_t* plain;
  };
  const Case cases[] = {
      {u"BC010DF1DAF64D145B493018D1357B68", u"<closed>"},  // U+0001
      {u"1CF7E864D0294F93FCD36763104CE0D2", u"<closed>"},  // U+007F
      {u"07DBAA113976BE758581DD2BD7655650", u"<closed>"},  // U+0085
      {u"422C062D3A0D3342A704AC355982BE91", u"<closed>"},  // a zero unit inside
      {u"BF2843FE4C778C1E75B88D9641031FD0", u"<closed>"},  // a high surrogate alone
      {u"D51450BE94194A340D9C2A5839903E0A", u"<closed>"},  // a low surrogate alone
      {u"B3AB90DB1CFC4A8F57BBBED0F2EE4CDF", u"<closed>"},  // three bytes
      {u"964E8FAA32C099E806E6FFCF63C70E50", u"a\U0001F600"},
  };
  for (const auto& c : cases) EXPECT_EQ(decrypt(c.hex), c.plain) << kr::toUtf8(c.hex);
}

TEST_F(ValueCipherTest, ParsesMarkers) {
  struct Case {
    const char16_t* value;
    int form;
    const char16_t* rest;
  };
  const Case cases[] = {
      {u"", kUnmarkedValue, u""},
      {u"ABCD", kUnmarkedValue, u"ABCD"},
      {u"{KRE_DT_1}AB", kDatedValue, u"AB"},
      {u"{KRE_DBE_1}AB", kDatabaseBoundValue, u"AB"},
      {u"{KRE_DT_1}", kUnmarkedValue, u""},
      {u"{KRE_DBE_1}", kUnmarkedValue, u""},
      {u"{kre_dt_1}AB", kUnmarkedValue, u"AB"},
      {u"{KRE_B_1}AB", kUnmarkedValue, u"AB"},
      {u"{}AB", kUnmarkedValue, u"AB"},
      {u"{KRE_DT_1AB", kUnmarkedValue, u"{KRE_DT_1AB"},
      {u"{KRE_DT_1}}AB", kDatedValue, u"}AB"},
      {u" {KRE_DT_1}AB", kUnmarkedValue, u" {KRE_DT_1}AB"},
  };
  for (const auto& c : cases) {
    std::u16string value = c.value;
    EXPECT_EQ(ParseEncryptionMarker(value), c.form) << kr::toUtf8(c.value);
    EXPECT_EQ(value, c.rest) << kr::toUtf8(c.value);
  }
}

TEST_F(ValueCipherTest, TheSaltsAreSettingsOfTheProductKey) {
  setSalt("CipherSaltDated", "site0001");
  const std::u16string siteValue = u"{KRE_DT_1}61FBF60731D89D4D728161BE9C59A9D7B6175BC8ECAF4160E378A9FFBDABFC7A";
  EXPECT_EQ(encrypt(u"Secret#1"), siteValue);
  EXPECT_EQ(decrypt(siteValue), u"Secret#1");
  EXPECT_EQ(decrypt(kDated15), u"<closed>");
  EXPECT_EQ(decrypt(u"93FB5BA3692BDAF3A1D2294DC43F24E4"), u"pw");  // the other forms keep theirs
}

TEST_F(ValueCipherTest, ASaltSettingOfAnotherShapeFailsTheCipherAndChangesNothing) {
  for (const char* salt : {"short", "ninechars", "with ace", "\xC3\xA4umlaut8"}) {
    setSalt("CipherSaltDated", salt);
    std::u16string stored = u"before";
    EXPECT_FALSE(EncryptDatedValue(u"Secret#1", kPhrase, stored, ReadValueSalts())) << salt;
    EXPECT_EQ(stored, u"before");
    std::u16string plain = u"before";
    EXPECT_FALSE(DecryptStoredValue(kDated15, kPhrase, nullptr, plain, ReadValueSalts())) << salt;
    EXPECT_EQ(plain, u"before");
  }
}

}  // namespace
