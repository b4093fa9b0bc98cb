/*
 * Builds the bytes of a reply in two independent steps: statusDocument makes the XML text from the
 * optional values, and replyMessage turns a UTF-8 text into UTF-16LE. Nothing is kept between
 * calls.
 */
#include "TrackingServiceReply.h"

#include "crt/Utf.h"

namespace krsetup {

namespace {

std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void addElement(std::string& document, const char* name, const std::optional<std::string>& value) {
  // An absent value leaves its element out, while a present but empty one still gives an empty
  // element.
  if (value) document += std::string("<") + name + ">" + escaped(*value) + "</" + name + ">";
}

}  // namespace

std::string statusDocument(const StatusValues& values) {
  std::string document = "<ServiceStatus>";
  addElement(document, "DatabaseServer", values.databaseServer);
  addElement(document, "DatabaseCatalog", values.databaseCatalog);
  addElement(document, "HasConnectivity", values.hasConnectivity);
  addElement(document, "Version", values.version);
  addElement(document, "ServiceLogon", values.serviceLogon);
  return document + "</ServiceStatus>";
}

std::string replyMessage(const std::string& textUtf8, std::size_t length, bool terminatingZero) {
  std::u16string text = kr::fromUtf8(textUtf8);
  // The length counts UTF-16 units, so a character beyond U+FFFF uses two; longer text is not cut.
  if (text.size() < length) text.append(length - text.size(), u' ');
  // Added after the padding, so it comes on top of length.
  if (terminatingZero) text.push_back(u'\0');
  std::string bytes;
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

}  // namespace krsetup
