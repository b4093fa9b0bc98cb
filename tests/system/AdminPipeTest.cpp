/*
 * Tests the call to the administration pipe and the reading of its XML replies. The pipe tests
 * start a real serving process on the test machine's folder, send a request with CallAdminPipe,
 * and check the error code, the reply and at times what the server printed. The XML tests need no
 * machine and parse short texts directly. A reply preset to "(unchanged)" shows whether a failed
 * call touched the caller's string.
 */
#include <Poco/DOM/Element.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "machine/Faults.h"
#include "support/ServedPipe.h"
#include "support/TestMachine.h"
#include "system/AdminPipe.h"
#include "system/AdminPipeXml.h"
#include "win32/NamedPipe.h"

namespace {

using kr::test::ServedPipe;

constexpr const char16_t* kStatusRequest = u"<ServiceCall Type=\"Status\"/>";

// A file that cannot be opened reads as empty.
std::string fileContents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AdminPipeTest : public kr::test::MachineTest {
 protected:
  std::filesystem::path root() const { return testMachine_.root(); }
  std::filesystem::path file(const char* name) const { return root() / name; }

  // CallAdminPipe on this machine; the reply starts as "(unchanged)".
  DWORD call(std::u16string& reply, const std::u16string& request = kStatusRequest,
             const std::u16string& server = u"PC01") {
    reply = u"(unchanged)";
    return CallAdminPipe(server, request, reply);
  }
};

// The text has 28 characters; with the closing zero that is 29 units of two bytes, the 58 bytes
// expected below.
TEST_F(AdminPipeTest, TheStatusRequestIsOneMessageOfItsTextAndAZero) {
  XmlDocumentPtr document;
  ASSERT_TRUE(CreateServiceCallDocument(document));
  document->documentElement()->setAttribute("Type", "Status");
  std::string text;
  ASSERT_TRUE(XmlDocumentToString(document, text));
  EXPECT_EQ(text, "<ServiceCall Type=\"Status\"/>");

  ServedPipe served(root(), {"--reply", "<r/>", "--record", file("request.bin").string()});
  std::u16string reply;
  ASSERT_EQ(call(reply), ERROR_SUCCESS);
  std::string expected;
  // The text is plain ASCII, so a zero byte after each character gives its UTF-16 form, low byte
  // first.
  for (const char c : text + '\0') expected += {c, '\0'};
  EXPECT_EQ(fileContents(file("request.bin")), expected);
  EXPECT_EQ(expected.size(), 58u);
  // The serving process may learn who asks, never act as the installer's account.
  EXPECT_TRUE(served.waitForOutput("from a client that allows identification")) << served.output();
}

// The longest reply accepted has 2047 characters, whether or not a zero follows. A message of 2048
// units therefore passes when the last one is the zero and fails with ERROR_MORE_DATA when it is
// not. On failure the caller's string stays as it was.
TEST_F(AdminPipeTest, TheReplyIsTheTextUpToItsFirstZero) {
  // The length is given because a string made from the literal alone would end at the inner zero:
  // 4 characters, the zero, and 5 more make 10.
  std::ofstream(file("zero.xml"), std::ios::binary) << std::string("<a>b\0c</a>", 10);
  const std::string text2047(2047, 'x');
  const struct {
    const char* name;
    std::vector<std::string> options;
    DWORD result;
    std::u16string reply;
  } cases[] = {
      {"with a zero", {"--reply", "<a>é</a>"}, ERROR_SUCCESS, u"<a>é</a>"},
      {"without a zero", {"--reply", "<a>é</a>", "--no-zero"}, ERROR_SUCCESS, u"<a>é</a>"},
      {"a zero inside", {"--reply-file", file("zero.xml").string()}, ERROR_SUCCESS, u"<a>b"},
      {"an empty message", {"--reply", "", "--no-zero"}, ERROR_SUCCESS, u""},
      {"2047 with a zero", {"--reply", "x", "--length", "2047"}, ERROR_SUCCESS, u"x" + std::u16string(2046, u' ')},
      {"2047 without a zero",
       {"--reply", "x", "--length", "2047", "--no-zero"},
       ERROR_SUCCESS,
       u"x" + std::u16string(2046, u' ')},
      {"2048 with a zero", {"--reply", "x", "--length", "2048"}, ERROR_MORE_DATA, u"(unchanged)"},
      {"2048 without a zero", {"--reply", "x", "--length", "2048", "--no-zero"}, ERROR_MORE_DATA, u"(unchanged)"},
      {"far too long", {"--reply", "x", "--length", "30000"}, ERROR_MORE_DATA, u"(unchanged)"},
      {"busy, then free", {"--reply", "<a/>", "--busy", "1"}, ERROR_SUCCESS, u"<a/>"},
      {"busy beyond the wait", {"--busy", "forever"}, ERROR_PIPE_BUSY, u"(unchanged)"},
      {"refused", {"--deny"}, ERROR_ACCESS_DENIED, u"(unchanged)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own server, which is stopped at the end of the loop body, so the pipe is
    // free for the next one.
    ServedPipe served(root(), c.options);
    std::u16string reply;
    EXPECT_EQ(call(reply), c.result);
    EXPECT_EQ(reply, c.reply);
  }
}

// Nothing serves the pipe here. PC01 is the test machine itself, so only the pipe is missing,
// while SRV2 is not on the network at all; the two errors keep these cases apart.
TEST_F(AdminPipeTest, AServerWithoutThePipeOrOffTheNetworkFailsAtOnce) {
  std::u16string reply;
  EXPECT_EQ(call(reply, kStatusRequest, u"PC01"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(call(reply, kStatusRequest, u"SRV2"), ERROR_BAD_NETPATH);
  EXPECT_EQ(reply, u"(unchanged)");
}

TEST_F(AdminPipeTest, ARequestLongerThanTheBufferIsNotSent) {
  ServedPipe served(root(), {"--reply", "<a/>"});
  std::u16string reply;
  // 2047 characters and the closing zero make 2048 units, the most that is sent. One character
  // more is refused, and the same server then still answers the next call.
  EXPECT_EQ(call(reply, std::u16string(2048, u'r')), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(call(reply, std::u16string(2047, u'r')), ERROR_SUCCESS);
  EXPECT_EQ(reply, u"<a/>");
}

// The faults strike at successive steps of one call. What the server reports shows how far it got:
// the request has arrived only in the case where reading the reply fails.
TEST_F(AdminPipeTest, AFailedStepReturnsItsErrorAndClosesThePipe) {
  const struct {
    const char* point;
    DWORD error;
    const char* serverSees;
  } cases[] = {
      {"SetNamedPipeHandleState", ERROR_INVALID_HANDLE, "closed the pipe without a request"},
      {"WriteFile", ERROR_NO_DATA, "closed the pipe without a request"},
      {"ReadFile", ERROR_BROKEN_PIPE, "request of 58 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point);
    ServedPipe served(root(), {"--reply", "<a/>"});
    // The fault is used up by the first call, which is why the second one below can succeed.
    kr::machine::armFault(c.point, c.error, 1);
    std::u16string reply;
    EXPECT_EQ(call(reply), c.error);
    EXPECT_TRUE(served.waitForOutput(c.serverSees)) << served.output();
    // The next call has the pipe to itself again.
    EXPECT_EQ(call(reply), ERROR_SUCCESS);
  }
}

class AdminPipeXmlTest : public ::testing::Test {
 protected:
  // The text of the root's first child element of that name, parsed from text.
  static std::optional<std::u16string> childText(const std::string& text, const char* name) {
    XmlDocumentPtr document;
    // No value means that the text did not parse, which keeps a broken document apart from an
    // empty or missing element.
    if (!ParseXmlDocument(text, document)) return std::nullopt;
    // getChildElement gives null when there is no such child, and the cases below expect the empty
    // text for that.
    return GetXmlNodeText(document->documentElement()->getChildElement(name));
  }
  static std::optional<std::int32_t> childInt(const std::string& text, const char* name) {
    XmlDocumentPtr document;
    if (!ParseXmlDocument(text, document)) return std::nullopt;
    return GetXmlNodeInt(document->documentElement()->getChildElement(name));
  }
};

// Only direct children of the root are searched, whatever the root is called, and the first match
// wins. Text inside nested elements is joined in, so a<b>c</b>d reads as "acd", and entities such
// as &amp; are decoded.
TEST_F(AdminPipeXmlTest, ValuesAreTheTextsOfTheRootsChildren) {
  const struct {
    const char* document;
    std::u16string text;
  } cases[] = {
      {"<S><DatabaseServer>SRV2\\KRV</DatabaseServer></S>", u"SRV2\\KRV"},
      {"<Any><DatabaseServer>a<b>c</b>d</DatabaseServer></Any>", u"acd"},
      {"<S><DatabaseServer>first</DatabaseServer><DatabaseServer>second</DatabaseServer></S>", u"first"},
      {"<S><DatabaseServer>caf\xC3\xA9 &amp; \xE2\x82\xAC</DatabaseServer></S>", u"café & €"},
      {"<S><Inner><DatabaseServer>deep</DatabaseServer></Inner></S>", u""},
      {"<S/>", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    EXPECT_EQ(childText(c.document, "DatabaseServer"), c.text);
  }
}

// Leading spaces are skipped and reading stops at the first character that is not a digit, so "
// 12abc" is 12. A missing element, an empty one and one without digits give 0 alike, so a caller
// cannot tell them from a real 0.
TEST_F(AdminPipeXmlTest, NumbersAreReadAsAtoiReadsThem) {
  const struct {
    const char* document;
    std::int32_t number;
  } cases[] = {
      {"<S><HasConnectivity>1</HasConnectivity></S>", 1},
      {"<S><HasConnectivity> 12abc</HasConnectivity></S>", 12},
      {"<S><HasConnectivity>-3</HasConnectivity></S>", -3},
      {"<S><HasConnectivity>yes</HasConnectivity></S>", 0},
      {"<S><HasConnectivity/></S>", 0},
      {"<S><X><HasConnectivity>1</HasConnectivity></X></S>", 0},
      {"<S/>", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    EXPECT_EQ(childInt(c.document, "HasConnectivity"), c.number);
  }
}

TEST_F(AdminPipeXmlTest, ATextThatIsNotWellFormedLeavesTheDocument) {
  // In the last text a is 10 characters and each later entity repeats the one before ten times, so
  // h is 100 million, and ten of those make 1,000 million characters.
  const char* refused[] = {
      "",
      "<S>",
      "<S></T>",
      "not xml",
      "<S/><T/>",
      // Entities that expand a short reply into gigabytes.
      "<!DOCTYPE S [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
      "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
      "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]>"
      "<S><DatabaseServer>&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;</DatabaseServer></S>",
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    XmlDocumentPtr document;
    // The document starts out filled, so the check after the refused text can show that a failed
    // parse does not replace it.
    ASSERT_TRUE(ParseXmlDocument("<Kept/>", document));
    EXPECT_FALSE(ParseXmlDocument(text, document));
    EXPECT_EQ(document->documentElement()->nodeName(), "Kept");
  }
}

// A null pointer is accepted and gives the empty text. The three bytes E2 82 AC become the single
// character €.
TEST(Utf8ToCStringTest, ConvertsOrGivesTheEmptyText) {
  EXPECT_EQ(Utf8ToCString(nullptr), u"");
  EXPECT_EQ(Utf8ToCString("SRV2\\KRV \xE2\x82\xAC"), u"SRV2\\KRV €");
}

}  // namespace
