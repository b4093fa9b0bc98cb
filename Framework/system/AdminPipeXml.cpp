/*
 * Builds, writes and parses XML through POCO's DOM and hands node values out as UTF-16 text or
 * integers. Number reading builds on text reading, which in turn uses the UTF-8 conversion.
 */
#include "system/AdminPipeXml.h"

#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/DOMWriter.h>
#include <Poco/DOM/Element.h>
#include <Poco/Exception.h>
#include <Poco/SAX/InputSource.h>
#include <Poco/UnicodeConverter.h>
#include <Poco/XML/NamePool.h>
#include <Poco/XML/XMLWriter.h>

#include <sstream>

#include "crt/WideString.h"

bool CreateServiceCallDocument(XmlDocumentPtr& document) {
  document = new Poco::XML::Document(static_cast<Poco::XML::NamePool*>(nullptr));
  // createElement hands over a reference that root adopts and releases; appendChild takes the
  // document's own.
  Poco::AutoPtr<Poco::XML::Element> root = document->createElement("ServiceCall");
  document->appendChild(root);
  return true;
}

bool XmlDocumentToString(const XmlDocumentPtr& document, std::string& text) {
  Poco::XML::DOMWriter writer;
  writer.setOptions(0);
  writer.setNewLine("\n");
  std::ostringstream stream;
  writer.writeNode(stream, document);
  text = stream.str();
  return true;
}

bool ParseXmlDocument(const std::string& text, XmlDocumentPtr& document) {
  std::istringstream stream(text);
  Poco::XML::InputSource source(stream);
  try {
    Poco::XML::DOMParser parser(static_cast<Poco::XML::NamePool*>(nullptr));
    // The assignment runs only once parse returns, so an exception leaves the caller's previous
    // document in place.
    document = parser.parse(&source);
    return true;
  } catch (const Poco::Exception&) {
    return false;
  }
}

std::u16string GetXmlNodeText(Poco::XML::Node* node) {
  if (!node) return {};
  return Utf8ToCString(node->innerText().c_str());
}

std::int32_t GetXmlNodeInt(Poco::XML::Node* node) {
  if (!node) return 0;
  // "12abc" gives 12 and "abc" gives 0, so a 0 can also mean a null node or text without a number.
  return _wtoi(GetXmlNodeText(node).c_str());
}

std::u16string Utf8ToCString(const char* text) {
  if (!text) return {};
  Poco::UTF16String wide;
  Poco::UnicodeConverter::convert(std::string(text), wide);
  return std::u16string(wide.begin(), wide.end());
}
