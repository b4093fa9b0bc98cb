/*
 * Checks how ProtectString and UnprotectString turn a password into hexadecimal text and back,
 * bound to a user name and a machine. The tests use the fixture's test machine, whose registry may
 * hold a template for the entropy that PasswordEntropy builds around the user name. Some tests go
 * through the pair; others seal or open the blob directly with CryptProtectData and
 * CryptUnprotectData, so that each half is also checked without the other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/RegistryStore.h"
#include "support/TestMachine.h"
#include "system/HexText.h"
#include "system/PasswordEntropy.h"
#include "system/StoredPassword.h"
#include "win32/DataProtection.h"
#include "win32/Memory.h"

namespace {

using kr::machine::registry::Root;

class StoredPasswordTest : public kr::test::MachineTest {
 protected:
  std::u16string protect(const std::u16string& password, const char16_t* user) {
    std::u16string stored;
    EXPECT_TRUE(ProtectString(password, user, stored));
    return stored;
  }
  void setEntropyTemplate(const std::string& text) {
    kr::machine::registry::setString(testMachine_.machine().db(), Root::LocalMachine, "SOFTWARE\\Corvane\\Tallyvane",
                                     "PasswordEntropyTemplate", text);
  }
};

bool isUpperHex(const std::u16string& text) {
  for (char16_t c : text)
    if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return false;
  return true;
}

TEST_F(StoredPasswordTest, StoresUpperCaseHexOfTheBlobAndOpensWithItsUserName) {
  const std::u16string stored = protect(u"S3cret!", u"sa");
  EXPECT_TRUE(isUpperHex(stored));
  EXPECT_EQ(stored.size() % 2, 0u);
  // The seven characters are 14 bytes, or 28 hexadecimal digits; finding them in the stored text
  // would mean that the blob carries the password in the clear.
  EXPECT_EQ(stored.find(HexEncode(reinterpret_cast<const BYTE*>(u"S3cret!"), 14)), std::u16string::npos);
  std::u16string plain = u"before";
  ASSERT_TRUE(UnprotectString(stored, u"sa", plain));
  EXPECT_EQ(plain, u"S3cret!");
}

TEST_F(StoredPasswordTest, AnEmptyPasswordStoresANonEmptyBlob) {
  const std::u16string stored = protect(u"", u"sa");
  EXPECT_FALSE(stored.empty());
  std::u16string plain = u"before";
  ASSERT_TRUE(UnprotectString(stored, u"sa", plain));
  EXPECT_EQ(plain, u"");
}

TEST_F(StoredPasswordTest, OpensOnlyWithTheSameUserNameOnTheSameMachine) {
  const std::u16string stored = protect(u"S3cret!", u"sa");
  // The near misses show that letter case and a trailing space count in the user name.
  for (const char16_t* other : {u"", u"SA", u"sa ", u"kr"}) {
    std::u16string plain = u"unchanged";
    EXPECT_FALSE(UnprotectString(stored, other, plain));
    EXPECT_EQ(plain, u"unchanged");
  }
  kr::test::TestMachine otherMachine;
  std::u16string plain = u"unchanged";
  EXPECT_FALSE(UnprotectString(stored, u"sa", plain));
  EXPECT_EQ(plain, u"unchanged");
}

TEST_F(StoredPasswordTest, TextsThatAreNoStoredPasswordFailAndLeaveThePlainTextAlone) {
  std::u16string stored = protect(u"S3cret!", u"sa");
  std::u16string damaged = stored;
  // Swaps one digit for another valid one, '0' for '1' and anything else for '0', so the text
  // still decodes and the failure has to come from opening the blob.
  damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == u'0' ? u'1' : u'0';
  // In order: nothing, an odd number of digits, a blob one byte short, the changed digit, a first
  // byte that is not hexadecimal, and a plain password.
  const std::vector<std::u16string> texts = {u"",     stored.substr(1),         stored.substr(0, stored.size() - 2),
                                             damaged, u"ZZ" + stored.substr(2), u"S3cret!"};
  for (const auto& text : texts) {
    std::u16string plain = u"unchanged";
    EXPECT_FALSE(UnprotectString(text, u"sa", plain));
    EXPECT_EQ(plain, u"unchanged");
  }
}

TEST_F(StoredPasswordTest, APasswordComesBackCutAtAZeroCharacter) {
  // The length is given because a bare literal would end at its zero; five characters go in and
  // only the first two come back.
  const std::u16string stored = protect(std::u16string(u"ab\0cd", 5), u"sa");
  std::u16string plain;
  ASSERT_TRUE(UnprotectString(stored, u"sa", plain));
  EXPECT_EQ(plain, u"ab");
}

// Blobs sealed by other writers need not hold whole UTF-16 text.
TEST_F(StoredPasswordTest, TheOpenedBytesAreReadAsUtf16UpToAZeroOrTheEnd) {
  struct Case {
    std::vector<BYTE> data;
    std::u16string plain;
  };
  // Bytes pair up low byte first, so 0x61 0x01 is U+0161. Five bytes make two characters and the
  // odd last one is dropped; a single byte makes none.
  const std::vector<Case> cases = {
      {{'a', 0, 'b', 0, 'c'}, u"ab"}, {{'a', 0x01, 'b', 0}, u"\u0161b"}, {{0, 0, 'b', 0}, u""}, {{'a'}, u""}};
  const std::u16string entropy = PasswordEntropy(u"sa");
  for (const auto& c : cases) {
    std::vector<BYTE> data = c.data;
    DATA_BLOB in{static_cast<DWORD>(data.size()), data.data()};
    // The size is in bytes and leaves out the terminator: the 14 characters of the entropy for
    // "sa" give 28.
    DATA_BLOB extra{static_cast<DWORD>(entropy.size() * 2),
                    reinterpret_cast<BYTE*>(const_cast<char16_t*>(entropy.data()))};
    DATA_BLOB out{};
    ASSERT_TRUE(CryptProtectData(&in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &out));
    const std::u16string stored = HexEncode(out.pbData, static_cast<int>(out.cbData));
    LocalFree(out.pbData);
    std::u16string plain = u"before";
    ASSERT_TRUE(UnprotectString(stored, u"sa", plain));
    EXPECT_EQ(plain, c.plain) << data.size() << " bytes";
  }
}

TEST_F(StoredPasswordTest, TheEntropyIsTheTemplateAroundTheUserNameAsItStands) {
  struct Case {
    const char16_t* user;
    std::u16string entropy;
  };
  const std::vector<Case> cases = {
      {u"sa", u"rudov.sa.deruv"}, {u"", u"rudov..deruv"}, {u"%s%d", u"rudov.%s%d.deruv"}, {nullptr, u"rudov..deruv"}};
  for (const auto& c : cases) EXPECT_EQ(PasswordEntropy(c.user), c.entropy);
}

TEST_F(StoredPasswordTest, TheDefaultEntropyOpensTheBlobDirectly) {
  const std::u16string stored = protect(u"pw", u"sa");
  std::vector<BYTE> blob(stored.size() / 2);
  DWORD size = static_cast<DWORD>(blob.size());
  ASSERT_TRUE(HexDecode(stored, blob.data(), size));
  const std::u16string entropy = u"rudov.sa.deruv";
  DATA_BLOB in{size, blob.data()};
  DATA_BLOB extra{static_cast<DWORD>(entropy.size() * 2),
                  reinterpret_cast<BYTE*>(const_cast<char16_t*>(entropy.data()))};
  DATA_BLOB out{};
  ASSERT_TRUE(CryptUnprotectData(&in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &out));
  // Four bytes give two characters; a terminator sealed with the password would make three and
  // fail the comparison.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out.pbData), out.cbData / 2), u"pw");
  LocalFree(out.pbData);
}

TEST_F(StoredPasswordTest, TheEntropyTemplateIsASettingOfTheProductKey) {
  const std::u16string underDefault = protect(u"pw", u"sa");
  setEntropyTemplate("site-%s-%n");
  EXPECT_EQ(PasswordEntropy(u"sa"), u"site-sa-%n");
  std::u16string plain;
  // The entropy is rebuilt from the current template at each opening, so a text sealed under
  // another template stays closed.
  EXPECT_FALSE(UnprotectString(underDefault, u"sa", plain));
  const std::u16string underSetting = protect(u"pw", u"sa");
  ASSERT_TRUE(UnprotectString(underSetting, u"sa", plain));
  EXPECT_EQ(plain, u"pw");
  // An empty setting counts as none, and with the default back in force the earlier text opens
  // again.
  setEntropyTemplate("");
  EXPECT_EQ(PasswordEntropy(u"sa"), u"rudov.sa.deruv");
  EXPECT_TRUE(UnprotectString(underDefault, u"sa", plain));
}

TEST_F(StoredPasswordTest, ATemplateWithoutExactlyOnePlaceholderFallsBackToTheDefault) {
  for (const char* setting : {"site-wide", "%s-%s", "%S", "% s", "%"}) {
    setEntropyTemplate(setting);
    EXPECT_EQ(PasswordEntropy(u"sa"), u"rudov.sa.deruv") << setting;
  }
}

}  // namespace
