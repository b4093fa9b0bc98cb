// The XML documents of the administration pipe, over POCO's DOM: the request
// "ServiceCall" and the reading of a reply's values.
#pragma once

#include <Poco/AutoPtr.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Node.h>

#include <cstdint>
#include <string>

using XmlDocumentPtr = Poco::AutoPtr<Poco::XML::Document>;

// A new document whose root element is "ServiceCall", without attributes; always true.
bool CreateServiceCallDocument(XmlDocumentPtr& document);

// The document as UTF-8 text, without declaration, line breaks or indentation; always true.
bool XmlDocumentToString(const XmlDocumentPtr& document, std::string& text);

// Parses UTF-8 text; false, with document unchanged, when it is not well-formed XML.
bool ParseXmlDocument(const std::string& text, XmlDocumentPtr& document);

// The node's text content (all text inside it); empty for a null node.
std::u16string GetXmlNodeText(Poco::XML::Node* node);

// The node's text content read as atoi reads a number; 0 for a null node.
std::int32_t GetXmlNodeInt(Poco::XML::Node* node);

// UTF-8 text to wide text; empty for null.
std::u16string Utf8ToCString(const char* text);
