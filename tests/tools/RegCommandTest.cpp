// `krsetup reg` as Windows' reg tool behaves: the command lines it refuses, the types and
// bytes it stores, its output and its exit codes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "HostProcess.h"
#include "machine/Machine.h"
#include "machine/RegistryStore.h"

namespace {

namespace registry = kr::machine::registry;
using kr::test::HostResult;
using kr::test::HostTest;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::string_view_literals;
using Args = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kKey = "HKCU\\Software\\Wine\\reg_test";
// The same key as kKey without its root, because the registry store takes the root as a separate
// argument.
constexpr const char* kKeyPath = "Software\\Wine\\reg_test";
// Output spells the root out in full even when the command line used the short form.
constexpr const char* kShownKey = "HKEY_CURRENT_USER\\Software\\Wine\\reg_test";
constexpr const char* kProductKey = "HKLM\\SOFTWARE\\Corvane\\Tallyvane";
constexpr const char* kShownProductKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Tallyvane";
constexpr const char* kDone = "The operation completed successfully.\n";
constexpr const char* kCanceled = "The operation was canceled by the user.\n";
constexpr const char* kNotFound = "ERROR: The system was unable to find the specified registry key or value.\n";

// The registry's own type numbers as Windows defines them. REG_NONE has no name here and appears
// as a plain 0 in the table of stored values.
constexpr DWORD kSz = 1, kExpandSz = 2, kBinary = 3, kDword = 4, kDwordBigEndian = 5, kMultiSz = 7, kQword = 11;

// The UTF-16LE bytes of text, zeros included.
Bytes wide(std::u16string_view text) {
  // Low byte first: "A" (0x41) becomes 41 00. Callers pass literals with the sv suffix, since a
  // plain literal would end at its first zero and lose the terminators being tested.
  Bytes bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return bytes;
}

template <typename Int>
Bytes number(Int value) {
  // Copies the integer as it lies in memory, so on a little-endian host a 32-bit 5 becomes 05 00
  // 00 00. The size follows the argument's type, which is why the tables name uint32_t or
  // uint64_t.
  Bytes bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

class RegCommandTest : public HostTest {
 protected:
  // The second argument is what the command reads from standard input; left out, it is empty, so a
  // question that is asked meets the end of input.
  HostResult reg(Args args, const std::string& input = {}) {
    args.insert(args.begin(), "reg");
    return krsetup(args, input);
  }
  // For preparation steps. The ASSERT leaves only this helper, so a failure is recorded and the
  // calling test carries on.
  void mustRun(const Args& args) {
    const auto result = reg(args);
    ASSERT_EQ(result.status, 0) << result.err;
  }
  // A value as the machine stores it under HKCU.
  std::optional<registry::Value> stored(const std::string& path, const std::string& name) {
    // Reads the machine's database directly instead of through `reg query`, so that type and raw
    // bytes are checked independently of how the tool prints them. The machine is opened anew on
    // each call and closed on return.
    kr::machine::Machine machine(machineRoot().string());
    const auto key = registry::findPath(machine.db(), registry::Root::CurrentUser, path);
    // A missing key and a missing value both give nullopt; use keyExists where the difference
    // matters.
    if (!key) return std::nullopt;
    return registry::getValue(machine.db(), *key, name);
  }
  bool keyExists(registry::Root root, const std::string& path) {
    kr::machine::Machine machine(machineRoot().string());
    return registry::findPath(machine.db(), root, path).has_value();
  }
  // Two keys with values, the layout the reg tool's own output is known for.
  void addTestTree() {
    // The value name Wine is in both keys on purpose: a recursive search for it has to find two
    // matches. The other names occur once, so a search that looks in the wrong key is noticed.
    const std::string sub = std::string(kKey) + "\\subkey";
    mustRun({"add", kKey, "/v", "Test1", "/d", "Hello, World", "/f"});
    mustRun({"add", kKey, "/v", "Test2", "/t", "REG_DWORD", "/d", "0x123", "/f"});
    mustRun({"add", kKey, "/v", "Wine", "/d", "First instance", "/f"});
    mustRun({"add", sub, "/v", "Test3", "/d", "Some string data", "/f"});
    mustRun({"add", sub, "/v", "Test4", "/t", "REG_DWORD", "/d", "0xabc", "/f"});
    mustRun({"add", sub, "/v", "Wine", "/d", "Second instance", "/f"});
  }
};

TEST_F(RegCommandTest, RefusedCommandLinesExitOneAndChangeNothing) {
  // Gives the tree some contents, so that a refused delete or overwrite that went through after
  // all would change the listing compared at the end.
  addTestTree();
  const std::string k = kKey;
  // Some limits in numbers: 4294967296 is 2^32 and 18446744073709551616 is 2^64, each one more
  // than its type holds, and 0x01ffffffff needs 33 bits. "deadbeef" fails as a number because
  // hexadecimal needs its 0x, and "00x123" because the prefix must come first. Among lists, "#a"
  // and "two##strings" would contain an empty string before another one, and a separator must be
  // exactly one character. REG_DWORD needs data; without it nothing is stored.
  const std::vector<Args> refused = {
      // No operation, no key, an unknown operation.
      {},
      {"add"},
      {"query"},
      {"delete"},
      {"copy", k},
      // Switches given twice, or together with one they exclude.
      {"add", k, "/v", "Wine", "/t", "REG_DWORD", "/d", "0x1", "/v", "Test", "/f"},
      {"add", k, "/v", "dup1", "/t", "REG_DWORD", "/d", "123", "/f", "/t", "REG_SZ"},
      {"add", k, "/v", "dup2", "/t", "REG_DWORD", "/d", "123", "/f", "/d", "456"},
      {"add", k, "/f", "/f"},
      {"add", k, "/v", "Wine", "/ve"},
      {"add", k, "/ve", "/f", "/ve"},
      {"add", k, "/v", "abc", "/d", "123", "/f", "/reg:32", "/reg:32"},
      {"add", k, "/v", "abc", "/d", "123", "/f", "/reg:32", "/reg:64"},
      {"add", k, "/v", "abc", "/d", "123", "/f", "/reg:64", "/reg:64"},
      {"query", k, "/v", "Test1", "/v", "Test2"},
      {"query", k, "/v", "Test1", "/ve"},
      {"query", k, "/s", "/s"},
      {"query", k, "/reg:32", "/reg:32"},
      {"query", k, "/reg:32", "/reg:64"},
      {"query", k, "/reg:64", "/reg:64"},
      {"delete", k, "/v", "Wine", "/ve"},
      {"delete", k, "/v", "Wine", "/va"},
      {"delete", k, "/ve", "/ve"},
      {"delete", k, "/ve", "/va"},
      {"delete", k, "/va", "/va"},
      {"delete", k, "/v", "Test", "/ve", "/va"},
      {"delete", k, "/v", "Wine", "/v", "Test", "/f"},
      {"delete", k, "/f", "/reg:32", "/reg:32"},
      {"delete", k, "/f", "/reg:32", "/reg:64"},
      {"delete", k, "/f", "/reg:64", "/reg:64"},
      // A switch without its value, an unknown switch, a word that is no switch.
      {"add", k, "/v"},
      {"add", k, "/d", "Test", "/f", "/v"},
      {"add", k, "/v", "test1", "/t", "REG_SZ", "/f", "/d"},
      {"query", k, "/v"},
      {"delete", k, "/v"},
      {"delete", k, "/f", "/v"},
      {"add", k, "/v", "invalid1", "/a"},
      {"add", k, "/v", "invalid2", "/ae"},
      {"add", k, "/v", "invalid3", "/"},
      {"add", k, "/v", "invalid4", "-"},
      {"query", k, "/va"},
      {"add", k, "/va", "/f"},
      // Key names that would write elsewhere than typed, a root that cannot be deleted.
      {"add", "\\" + k + "\\keytest0", "/f"},
      {"add", "\\\\" + k + "\\keytest1", "/f"},
      {"add", k + "\\keytest2\\\\", "/f"},
      {"add", k + "\\\\keytest5", "/f"},
      {"add", "HKCU\\", "/v", "Value1", "/t", "REG_SZ", "/d", "foo", "/f"},
      {"add", "HKEY_CURRENT_USER\\", "/v", "Value2", "/t", "REG_SZ", "/d", "bar", "/f"},
      {"add", "HKXX\\Software", "/f"},
      {"delete", "HKCU", "/f"},
      // Types and data that do not fit.
      {"add", k, "/v", "emptyType", "/t", "", "/d", "WineTest", "/f"},
      {"add", k, "/v", "V", "/t", "REG_NUMBER", "/d", "1", "/f"},
      {"add", k, "/ve", "/t", "REG_DWORD", "/f"},
      {"add", k, "/v", "dword1", "/t", "REG_DWORD", "/f"},
      {"add", k, "/v", "dword2", "/t", "REG_DWORD", "/d", "zzz", "/f"},
      {"add", k, "/v", "dword3", "/t", "REG_DWORD", "/d", "deadbeef", "/f"},
      {"add", k, "/v", "dword4", "/t", "REG_DWORD", "/d", "123xyz", "/f"},
      {"add", k, "/v", "dword7", "/t", "reg_dword", "/d", "0xabcdefg", "/f"},
      {"add", k, "/v", "dword9", "/t", "REG_DWORD", "/f", "/d", "-1"},
      {"add", k, "/v", "dword10", "/t", "REG_DWORD", "/f", "/d", "-0x1"},
      {"add", k, "/v", "dword11", "/t", "REG_dword", "/d", "0x01ffffffff", "/f"},
      {"add", k, "/v", "dword13", "/t", "REG_DWORD", "/d", "00x123", "/f"},
      {"add", k, "/v", "dword15", "/t", "REG_DWORD", "/d", "4294967296", "/f"},
      {"add", k, "/ve", "/t", "REG_DWORD_BIG_ENDIAN", "/f"},
      {"add", k, "/v", "Test2", "/t", "REG_DWORD_BIG_ENDIAN", "/f"},
      {"add", k, "/v", "qword2", "/t", "REG_QWORD", "/d", "zzz", "/f"},
      {"add", k, "/v", "qword3", "/t", "REG_QWORD", "/d", "deadbeef", "/f"},
      {"add", k, "/v", "qword7", "/t", "reg_qword", "/d", "0xabcdefg", "/f"},
      {"add", k, "/v", "qword10", "/t", "REG_QWORD", "/f", "/d", "-0x1"},
      {"add", k, "/v", "qword11", "/t", "REG_qword", "/d", "0x01ffffffffffffffff", "/f"},
      {"add", k, "/v", "qword13", "/t", "REG_QWORD", "/d", "00x123", "/f"},
      {"add", k, "/v", "qword15", "/t", "REG_QWORD", "/d", "18446744073709551616", "/f"},
      {"add", k, "/v", "bin1", "/t", "REG_BINARY", "/f", "/d", "0xDeAdBeEf"},
      {"add", k, "/v", "bin2", "/t", "REG_BINARY", "/f", "/d", "x01"},
      {"add", k, "/v", "bin3", "/t", "REG_BINARY", "/f", "/d", "01x"},
      {"add", k, "/v", "multi5", "/t", "REG_MULTI_SZ", "/s", "#randomgibberish", "/d", "three#little#strings", "/f"},
      {"add", k, "/v", "multi6", "/t", "REG_MULTI_SZ", "/s", "\\0", "/d", "three\\0little\\0strings", "/f"},
      {"add", k, "/v", "multi7", "/t", "REG_MULTI_SZ", "/s", "", "/d", "three#little#strings", "/f"},
      {"add", k, "/v", "multi8", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "##", "/f"},
      {"add", k, "/v", "multi9", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "two##strings", "/f"},
      {"add", k, "/v", "multi10", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "#a", "/f"},
      {"add", k, "/v", "multi13", "/t", "REG_MULTI_SZ", "/f", "/s"},
      {"add", k, "/v", "multi14", "/t", "REG_MULTI_SZ", "/d", "\\0a", "/f"},
      {"add", k, "/v", "multi16", "/t", "REG_MULTI_SZ", "/d", "two\\0\\0strings", "/f"},
  };
  // The listing of the whole HKCU root, not just of the test key, since some of these names could
  // end up in a neighbouring place.
  const std::string before = reg({"query", "HKCU", "/s"}).out;
  for (const auto& args : refused) {
    const auto result = reg(args);
    // The command line joined together, so that a failure names the case.
    std::string line;
    for (const auto& arg : args) line += " " + arg;
    EXPECT_EQ(result.status, 1) << "reg" << line;
    // A refusal writes to standard error alone; nothing may reach standard output, where a script
    // would look for results.
    EXPECT_EQ(result.out, "") << "reg" << line;
    EXPECT_THAT(result.err, StartsWith("ERROR: ")) << "reg" << line;
  }
  // One comparison after the loop covers all cases at once; it shows that something changed, not
  // which case did it.
  EXPECT_EQ(reg({"query", "HKCU", "/s"}).out, before);
}

TEST_F(RegCommandTest, HelpSwitchesShowTheUsageAndExitZero) {
  // Help is asked for with a slash or a dash and in either case of the letter. Whatever the
  // operation, the same usage text comes back, so it begins with the query line for add and delete
  // as well.
  for (const Args& args : std::vector<Args>{{"/?"},
                                            {"-?"},
                                            {"add", "/?"},
                                            {"add", "/h"},
                                            {"add", "-H"},
                                            {"query", "/?"},
                                            {"query", "/h"},
                                            {"query", "-H"},
                                            {"delete", "/?"},
                                            {"delete", "/h"},
                                            {"delete", "-H"}}) {
    const auto result = reg(args);
    EXPECT_EQ(result.status, 0) << args.back();
    EXPECT_THAT(result.out, StartsWith("usage: krsetup reg query KEY")) << args.back();
  }
}

TEST_F(RegCommandTest, AddStoresTheTypeAndBytesOfTheReadTool) {
  // An empty name means the key's default value, whether the switches ask for it with /ve or
  // simply give no /v.
  struct Case {
    Args switches;
    std::string name;
    DWORD type;
    Bytes data;
  };
  // Hexadecimal data of odd length is padded in front: DeAdBeEf0DD has 11 digits and is stored as
  // 0d ea db ee f0 dd. "0123" is decimal 123, not octal. REG_DWORD_BIG_ENDIAN keeps the same byte
  // order as REG_DWORD and differs only in its type number. REG_QWORD without data is 0, and its
  // -1 becomes all ones, though REG_DWORD refuses both. In a list one trailing separator is
  // dropped, so "a#" is a single string; no data at all gives one terminator, a lone separator
  // two. With /s "#", a typed \0 is ordinary text.
  const Case cases[] = {
      {{"/f"}, "", kSz, wide(u"\0"sv)},
      {{"/t", "REG_DWORD", "/d", "0x5", "/f"}, "", kDword, number<std::uint32_t>(5)},
      {{"/t", "REG_NONE", "/d", "Test", "/f"}, "", 0, wide(u"Test\0"sv)},
      {{"/ve", "/t", "REG_NONE", "/f"}, "", 0, wide(u"\0"sv)},
      {{"/v", "none0", "/d", "deadbeef", "/t", "REG_NONE", "/f"}, "none0", 0, wide(u"deadbeef\0"sv)},
      {{"/ve", "/d", "WineTEST", "/f"}, "", kSz, wide(u"WineTEST\0"sv)},
      {{"/v", "test0", "/f"}, "test0", kSz, wide(u"\0"sv)},
      {{"/t", "REG_SZ", "/v", "test3", "/f", "/d", ""}, "test3", kSz, wide(u"\0"sv)},
      {{"/v", "string5", "/t", "REG_SZ", "/d", "foo\\0bar", "/f"}, "string5", kSz, wide(u"foo\\0bar\0"sv)},
      {{"/v", "\\0", "/d", "Value", "/f"}, "\\0", kSz, wide(u"Value\0"sv)},
      {{"/v", "count/up", "/d", "one/two/three", "/f"}, "count/up", kSz, wide(u"one/two/three\0"sv)},
      {{"/v", "\\foo\\bar", "/f"}, "\\foo\\bar", kSz, wide(u"\0"sv)},
      {{"/v", "expand0", "/t", "REG_EXpand_sz", "/d", "dead%PATH%beef", "/f"},
       "expand0",
       kExpandSz,
       wide(u"dead%PATH%beef\0"sv)},
      {{"/ve", "/t", "REG_EXPAND_SZ", "/f"}, "", kExpandSz, wide(u"\0"sv)},
      {{"/t", "REG_BINARY", "/f"}, "", kBinary, {}},
      {{"/ve", "/t", "REG_BINARY", "/d", "deadbeef", "/f"}, "", kBinary, {0xde, 0xad, 0xbe, 0xef}},
      {{"/t", "REG_BINARY", "/v", "bin4", "/f", "/d", "DeAdBeEf0DD"},
       "bin4",
       kBinary,
       {0x0d, 0xea, 0xdb, 0xee, 0xf0, 0xdd}},
      {{"/t", "REG_BINARY", "/v", "bin5", "/d", "", "/f"}, "bin5", kBinary, {}},
      {{"/t", "REG_DWORD", "/f", "/d", "12345678"}, "", kDword, number<std::uint32_t>(12345678)},
      {{"/v", "dword5", "/t", "reg_dword", "/d", "12345678", "/f"}, "dword5", kDword, number<std::uint32_t>(12345678)},
      {{"/v", "dword6", "/t", "REG_DWORD", "/D", "0123", "/f"}, "dword6", kDword, number<std::uint32_t>(123)},
      {{"/v", "dword8", "/t", "REG_dword", "/d", "0xdeadbeef", "/f"},
       "dword8",
       kDword,
       number<std::uint32_t>(0xdeadbeef)},
      {{"/v", "dword12", "/t", "REG_DWORD", "/d", "0xffffffff", "/f"}, "dword12", kDword, number(~0u)},
      {{"/v", "dword14", "/t", "REG_DWORD", "/d", "0X123", "/f"}, "dword14", kDword, number<std::uint32_t>(0x123)},
      {{"/v", "DWORD_LE", "/t", "REG_DWORD_LITTLE_ENDIAN", "/d", "456", "/f"},
       "DWORD_LE",
       kDword,
       number<std::uint32_t>(456)},
      {{"/v", "Test3", "/t", "REG_DWORD_BIG_ENDIAN", "/d", "456", "/f"},
       "Test3",
       kDwordBigEndian,
       number<std::uint32_t>(456)},
      {{"/v", "Test4", "/t", "REG_DWORD_BIG_ENDIAN", "/d", "0x456", "/f"},
       "Test4",
       kDwordBigEndian,
       number<std::uint32_t>(0x456)},
      {{"/t", "REG_QWORD", "/f", "/d", "0x123456789abcdef"}, "", kQword, number<std::uint64_t>(0x123456789abcdef)},
      {{"/ve", "/t", "REG_QWORD", "/f"}, "", kQword, number<std::uint64_t>(0)},
      {{"/v", "qword6", "/t", "REG_QWORD", "/D", "0123", "/f"}, "qword6", kQword, number<std::uint64_t>(123)},
      {{"/t", "REG_QWORD", "/v", "qword9", "/f", "/d", "-1"}, "qword9", kQword, number(~0ull)},
      {{"/v", "qword12", "/t", "REG_QWORD", "/d", "0xffffffffffffffff", "/f"}, "qword12", kQword, number(~0ull)},
      {{"/v", "qword14", "/t", "REG_QWORD", "/d", "0X123", "/f"}, "qword14", kQword, number<std::uint64_t>(0x123)},
      {{"/t", "REG_MULTI_SZ", "/f"}, "", kMultiSz, wide(u"\0"sv)},
      {{"/v", "multi0", "/t", "REG_MULTI_SZ", "/d", "three\\0little\\0strings", "/f"},
       "multi0",
       kMultiSz,
       wide(u"three\0little\0strings\0\0"sv)},
      {{"/t", "REG_MULTI_SZ", "/v", "multi1", "/s", "#", "/d", "three#little#strings", "/f"},
       "multi1",
       kMultiSz,
       wide(u"three\0little\0strings\0\0"sv)},
      {{"/t", "REG_MULTI_SZ", "/v", "multi2", "/d", "", "/f"}, "multi2", kMultiSz, wide(u"\0"sv)},
      {{"/t", "REG_MULTI_SZ", "/v", "multi4", "/s", "#", "/d", "threelittlestrings", "/f"},
       "multi4",
       kMultiSz,
       wide(u"threelittlestrings\0\0"sv)},
      {{"/t", "REG_MULTI_SZ", "/v", "multi11", "/s", "#", "/d", "a#", "/f"}, "multi11", kMultiSz, wide(u"a\0\0"sv)},
      {{"/v", "multi15", "/t", "REG_MULTI_SZ", "/d", "a\\0", "/f"}, "multi15", kMultiSz, wide(u"a\0\0"sv)},
      {{"/v", "multi17", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "#", "/f"}, "multi17", kMultiSz, wide(u"\0\0"sv)},
      {{"/v", "multi18", "/t", "REG_MULTI_SZ", "/d", "\\0", "/f"}, "multi18", kMultiSz, wide(u"\0\0"sv)},
      {{"/v", "multi19", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "two\\0#strings", "/f"},
       "multi19",
       kMultiSz,
       wide(u"two\\0\0strings\0\0"sv)},
      {{"/v", "multi20", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "two#\\0strings", "/f"},
       "multi20",
       kMultiSz,
       wide(u"two\0\\0strings\0\0"sv)},
      {{"/v", "multi21", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "two\\0\\0strings", "/f"},
       "multi21",
       kMultiSz,
       wide(u"two\\0\\0strings\0\0"sv)},
  };
  // All cases write to the same key and several of them to its default value, so each result has
  // to be checked before the next case overwrites it.
  for (const auto& c : cases) {
    Args args{"add", kKey};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    const auto result = reg(args);
    std::string line;
    for (const auto& arg : c.switches) line += " " + arg;
    // The cases carry /f, so no question about overwriting comes into the output and the done
    // message is all there is.
    ASSERT_EQ(result.status, 0) << line << "\n" << result.err;
    EXPECT_EQ(result.out, kDone) << line;
    const auto value = stored(kKeyPath, c.name);
    // Must be an ASSERT: the lines below dereference the optional.
    ASSERT_TRUE(value.has_value()) << line;
    EXPECT_EQ(value->type, c.type) << line;
    EXPECT_EQ(value->data, c.data) << line;
  }
}

TEST_F(RegCommandTest, AddWithoutANameSetsTheDefaultValueAndKeepsTheRest) {
  const std::string k = kKey;
  mustRun({"add", k, "/v", "Test", "/d", "Just me here", "/f"});
  // Adding a named value creates the key but not its default value; only an add without a name
  // sets that.
  EXPECT_FALSE(stored(kKeyPath, "").has_value()) << "a named value leaves a new key's default value unset";

  // Creating a subkey needs no /f, as there is nothing yet to overwrite.
  mustRun({"add", k + "\\Subkey"});
  mustRun({"add", k, "/v", "Test2", "/t", "REG_DWORD", "/d", "0x123", "/f"});
  // The key and two of its values exist already, but not the default value, so the command does
  // not ask. It then sets the default to an empty text and must leave the named values and the
  // subkey alone.
  const auto first = reg({"add", k});
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.out, kDone) << "no question while the default value is unset";
  EXPECT_EQ(stored(kKeyPath, "")->data, wide(u"\0"sv));
  EXPECT_EQ(stored(kKeyPath, "Test")->data, wide(u"Just me here\0"sv));
  EXPECT_EQ(stored(kKeyPath, "Test2")->data, number<std::uint32_t>(0x123));
  EXPECT_TRUE(keyExists(registry::Root::CurrentUser, std::string(kKeyPath) + "\\Subkey"));

  for (const std::string& key : {k + "\\keytest3\\", k + "\\https://winehq.org",
                                 std::string("HKEY_CURRENT_USER\\Software\\Wine\\reg_test\\keytest4")}) {
    EXPECT_EQ(reg({"add", key, "/f"}).status, 0) << key;
  }
  for (const char* name : {"keytest3", "https://winehq.org", "keytest4"})
    EXPECT_TRUE(keyExists(registry::Root::CurrentUser, std::string(kKeyPath) + "\\" + name)) << name;
}

TEST_F(RegCommandTest, QueryShowsValuesThenSubkeysInTheLayoutOfTheReadTool) {
  addTestTree();
  const std::string k = kKey;
  const std::string shown = kShownKey;
  // The layout is a line with the key, then each value indented by four spaces with four between
  // name, type and data, then an empty line. Numbers are shown in lower-case hexadecimal without
  // leading zeros.
  const std::string top = shown +
                          "\n"
                          "    Test1    REG_SZ    Hello, World\n"
                          "    Test2    REG_DWORD    0x123\n"
                          "    Wine    REG_SZ    First instance\n\n";
  const std::string sub = shown +
                          "\\subkey\n"
                          "    Test3    REG_SZ    Some string data\n"
                          "    Test4    REG_DWORD    0xabc\n"
                          "    Wine    REG_SZ    Second instance\n\n";
  // What a recursive search prints: only the matching value below each key, followed in the table
  // by the line with the count.
  const std::string wines = shown + "\n    Wine    REG_SZ    First instance\n\n" + shown +
                            "\\subkey\n    Wine    REG_SZ    Second instance\n\n";
  struct Case {
    Args args;
    std::string out;
    int status;
  };
  // A plain query lists the values and then just the names of the subkeys; /s shows the subkeys'
  // values too. "test4" finds Test4 and prints the stored spelling, but only in the subkey that
  // holds it. An unset default value still counts as an answer, with exit code 0, while a search
  // without matches prints its count and ends with 1.
  const Case cases[] = {
      {{k}, "\n" + top + shown + "\\subkey\n", 0},
      {{k + "\\subkey"}, "\n" + sub, 0},
      {{k, "/v", "Test1"}, "\n" + shown + "\n    Test1    REG_SZ    Hello, World\n\n", 0},
      {{k, "/v", "test4"}, "", 1},
      {{k + "\\subkey", "/v", "test4"}, "\n" + shown + "\\subkey\n    Test4    REG_DWORD    0xabc\n\n", 0},
      {{k, "/ve"}, "\n" + shown + "\n    (Default)    REG_SZ    (value not set)\n\n", 0},
      {{k, "/s"}, "\n" + top + sub, 0},
      {{k + "\\", "/s"}, "\n" + top + sub, 0},
      {{k, "/v", "Wine", "/s"}, "\n" + wines + "End of search: 2 match(es) found.\n", 0},
      {{k, "/v", "Nothing", "/s"}, "\nEnd of search: 0 match(es) found.\n", 1},
  };
  for (const auto& c : cases) {
    Args args{"query"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto result = reg(args);
    EXPECT_EQ(result.status, c.status) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(result.out, c.out) << c.args[0] << " " << c.args.back();
  }
}

TEST_F(RegCommandTest, AKeyWithoutValuesShowsOnlyItsSubkeys) {
  for (const char* name : {"subkey1", "subkey2", "subkey3"}) {
    const std::string key = std::string(kKey) + "\\" + name;
    // The value is given a name because an add without one would set the default value. Deleting
    // all values afterwards leaves a key that exists and is empty.
    mustRun({"add", key, "/v", "Named", "/f"});
    mustRun({"delete", key, "/va", "/f"});
  }
  const std::string shown = kShownKey;
  // The parent has no values and gets no block of its own; only the leading empty line and the
  // names of its subkeys are printed.
  EXPECT_EQ(reg({"query", kKey}).out, "\n" + shown + "\\subkey1\n" + shown + "\\subkey2\n" + shown + "\\subkey3\n");
  // With /s each empty subkey is a block consisting of its name and an empty line, and the parent
  // is still left out.
  EXPECT_EQ(reg({"query", kKey, "/s"}).out,
            "\n" + shown + "\\subkey1\n\n" + shown + "\\subkey2\n\n" + shown + "\\subkey3\n\n");
}

TEST_F(RegCommandTest, DeleteRemovesWhatItNamesAndKeepsTheRest) {
  const std::string k = kKey;
  // foo is not deleted by name below; it stays until the step with /va, which would otherwise have
  // nothing to prove.
  for (const char* name : {"foo", "bar"}) mustRun({"add", k, "/v", name, "/t", "REG_DWORD", "/d", "0xdeadbeef", "/f"});
  mustRun({"add", k, "/ve", "/t", "REG_DWORD", "/d", "0xdeadbeef", "/f"});
  mustRun({"add", k + "\\subkey", "/v", "kept", "/f"});
  mustRun({"add", k + "\\https://winehq.org", "/v", "gone", "/f"});
  // Slashes, backslashes and a typed \0 are ordinary characters in a value's name, so deleting
  // must find these names exactly as typed.
  for (const char* name : {"count/up", "\\foo\\bar", "string\\01", "\\0"}) mustRun({"add", k, "/v", name, "/f"});

  struct Step {
    Args switches;
    std::string goneValue;
  };
  // The order matters: /va comes last, since it empties the key and the steps by name would then
  // report a missing value.
  const Step steps[] = {
      {{"/v", "bar", "/f"}, "bar"},
      {{"/ve", "/f"}, ""},
      {{"/v", "count/up", "/f"}, "count/up"},
      {{"/v", "\\foo\\bar", "/f"}, "\\foo\\bar"},
      {{"/v", "string\\01", "/f"}, "string\\01"},
      {{"/v", "\\0", "/f"}, "\\0"},
      {{"/va", "/f"}, "foo"},
  };
  for (const auto& step : steps) {
    Args args{"delete", k};
    args.insert(args.end(), step.switches.begin(), step.switches.end());
    const auto result = reg(args);
    EXPECT_EQ(result.status, 0) << step.switches[0] << " " << step.goneValue;
    EXPECT_EQ(result.out, kDone);
    EXPECT_FALSE(stored(kKeyPath, step.goneValue).has_value()) << step.goneValue;
  }
  EXPECT_EQ(stored(std::string(kKeyPath) + "\\subkey", "kept")->data, wide(u"\0"sv)) << "/va keeps the subkeys";

  // Deleting a key by the name with slashes must remove that one subkey and not look for a path of
  // several.
  EXPECT_EQ(reg({"delete", k + "\\https://winehq.org", "/f"}).status, 0);
  EXPECT_FALSE(keyExists(registry::Root::CurrentUser, std::string(kKeyPath) + "\\https://winehq.org"));
  // The key still has a subkey at this point, and /f alone is enough to delete both.
  EXPECT_EQ(reg({"delete", k, "/f"}).status, 0);
  EXPECT_FALSE(keyExists(registry::Root::CurrentUser, kKeyPath));
  // Forcing only skips the question; a key that is already gone is still an error.
  const auto again = reg({"delete", k, "/f"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, kNotFound);
}

TEST_F(RegCommandTest, MissingKeyOrValueIsReportedOnStandardError) {
  // The product key must exist and hold some other value, so that "Missing" stands for a missing
  // value and not for a missing key.
  mustRun({"add", kProductKey, "/v", "LogLocation", "/d", "D:\\Logs", "/f"});
  // One delete is given without /f: what does not exist is reported at once, so no question may
  // appear on standard output.
  for (const Args& args : std::vector<Args>{{"query", "HKLM\\SOFTWARE\\Nobody"},
                                            {"query", kProductKey, "/v", "Missing"},
                                            {"delete", kProductKey, "/v", "Missing", "/f"},
                                            {"delete", kProductKey, "/v", "Missing"},
                                            {"delete", "HKLM\\SOFTWARE\\Nobody", "/f"}}) {
    const auto result = reg(args);
    EXPECT_EQ(result.status, 1) << args[0] << " " << args[1];
    EXPECT_EQ(result.err, kNotFound);
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(RegCommandTest, OverwriteAndDeleteAskFirstUnlessForced) {
  // valueAfter says only whether LogLocation still exists. It is true for an overwrite that was
  // refused and for one that was carried out, so the new data is checked separately after the
  // loop.
  struct Case {
    Args args;
    std::string answer;
    std::string output;
    bool valueAfter;
  };
  // The questions end without a line break, so in the captured output the next message follows on
  // the same line.
  const std::string overwrite = "Value LogLocation exists, overwrite(Yes/No)? ";
  const std::string deleteValue = "Delete the registry value LogLocation (Yes/No)? ";
  const std::string deleteKey = std::string("Permanently delete the registry key ") + kShownProductKey + " (Yes/No)? ";
  const std::string deleteAll =
      std::string("Delete all values under the registry key ") + kShownProductKey + " (Yes/No)? ";
  // The end of input counts as a no, so a script without input cannot overwrite by accident. Short
  // and long answers are accepted in either case of the first letter. With /f the output holds no
  // question at all.
  const Case cases[] = {
      {{"add", kProductKey, "/v", "LogLocation", "/d", "E:\\New"}, "n\n", overwrite + kCanceled, true},
      {{"add", kProductKey, "/v", "LogLocation", "/d", "E:\\New"}, "", overwrite + kCanceled, true},
      {{"add", kProductKey, "/v", "LogLocation", "/d", "E:\\New"}, "yes\n", overwrite + kDone, true},
      {{"delete", kProductKey, "/v", "LogLocation"}, "No\n", deleteValue + kCanceled, true},
      {{"delete", kProductKey, "/v", "LogLocation"}, "y\n", deleteValue + kDone, false},
      {{"delete", kProductKey, "/v", "LogLocation", "/f"}, "", kDone, false},
      {{"delete", kProductKey}, "n\n", deleteKey + kCanceled, true},
      {{"delete", kProductKey}, "Y\n", deleteKey + kDone, false},
      {{"delete", kProductKey, "/va"}, "n\n", deleteAll + kCanceled, true},
      {{"delete", kProductKey, "/va", "/f"}, "", kDone, false},
  };
  for (const auto& c : cases) {
    // Some cases delete the value or its whole key, so it is put back before each one; /f keeps
    // this step itself from asking.
    mustRun({"add", kProductKey, "/v", "LogLocation", "/d", "D:\\Logs", "/f"});
    const auto result = reg(c.args, c.answer);
    // Declining is not an error: the command exits with 0 whether it was carried out or canceled,
    // and only the output tells the two apart.
    EXPECT_EQ(result.status, 0) << c.output;
    EXPECT_EQ(result.out, c.output);
    const auto after = reg({"query", kProductKey, "/v", "LogLocation"});
    EXPECT_EQ(after.status == 0, c.valueAfter) << c.output;
  }
  // Shows that a confirmed overwrite really stores the new data, which the loop does not look at.
  mustRun({"add", kProductKey, "/v", "LogLocation", "/d", "D:\\Logs", "/f"});
  ASSERT_EQ(reg({"add", kProductKey, "/v", "LogLocation", "/d", "E:\\New"}, "y\n").status, 0);
  EXPECT_THAT(reg({"query", kProductKey}).out, HasSubstr("    LogLocation    REG_SZ    E:\\New\n"));
}

TEST_F(RegCommandTest, ThirtyTwoBitViewIsTheRedirectedBranchShownAsTyped) {
  // /reg:32 sends the write to the branch below WOW6432Node, where the last part of this test
  // finds it again.
  mustRun({"add", kProductKey, "/v", "Common", "/d", "X:\\", "/reg:32", "/f"});
  const auto view32 = reg({"query", kProductKey, "/reg:32"});
  // The heading repeats the key as it was typed, without WOW6432Node, although that is where the
  // value lies.
  EXPECT_EQ(view32.out, std::string("\n") + kShownProductKey + "\n    Common    REG_SZ    X:\\\n\n");
  // The 64-bit view must not see the key at all, as only the redirected branch was created.
  EXPECT_EQ(reg({"query", kProductKey, "/reg:64"}).status, 1);
  // The same value reached by its real path, without any view switch.
  EXPECT_EQ(reg({"query", "HKLM\\SOFTWARE\\WOW6432Node\\Corvane\\Tallyvane", "/v", "Common"}).status, 0);
  // Deleting needs the view switch as well; without it the command would look in the branch that
  // does not have the value.
  EXPECT_EQ(reg({"delete", kProductKey, "/v", "Common", "/f", "/reg:32"}).status, 0);
  EXPECT_EQ(reg({"query", kProductKey, "/v", "Common", "/reg:32"}).status, 1);
}

TEST_F(RegCommandTest, ReadOnlyKeyTurnsTheActionsWritesAway) {
  // `reg access` sets the rule that the action's registry write then has to obey.
  ASSERT_EQ(reg({"access", kProductKey, "readonly"}).status, 0);
  const auto run = krsetup({"run", "SetLogLocation", "KR_LOGS_FOLDER=D:\\Logs"});
  EXPECT_EQ(run.status, 0);
  // The action reports 0 even though its write was turned away, so only the missing value in the
  // query below shows that nothing was stored.
  EXPECT_EQ(run.out, "SetLogLocation: 0\n");
  EXPECT_EQ(reg({"query", kProductKey, "/v", "LogLocation"}).status, 1);

  // The same action succeeds once access is normal again, which proves that the rule stopped it
  // before and not its arguments.
  ASSERT_EQ(reg({"access", kProductKey, "normal"}).status, 0);
  EXPECT_EQ(krsetup({"run", "SetLogLocation", "KR_LOGS_FOLDER=D:\\Logs"}).status, 0);
  EXPECT_EQ(reg({"query", kProductKey, "/v", "LogLocation"}).status, 0);
}

}  // namespace
