/*
 * Wraps libxml2's tree parser for whole documents and its streaming reader for a look at the root
 * element alone. Document owns the tree, and the Elements it hands out are bare node pointers into
 * it. An empty Element answers each call with an empty result, so lookups can be chained without
 * checks between them. Both ways in initialise the library first.
 */
#include "io/xml_document.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>

#include <unistd.h>

#include <climits>
#include <mutex>

#include "util/file_contents.hpp"

namespace mdal::xml {

namespace {

// Threads that parse at the same time share one initialisation; latecomers wait in call_once until
// it is done.
void initialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

const char *asText(const xmlChar *value) { return reinterpret_cast<const char *>(value); }

}  // namespace

std::string Element::name() const { return node_ && node_->name ? asText(node_->name) : ""; }

std::optional<std::string> Element::attribute(const char *name) const {
  if (!node_) return std::nullopt;
  xmlChar *value = xmlGetProp(node_, reinterpret_cast<const xmlChar *>(name));
  if (!value) return std::nullopt;
  // xmlGetProp returns an allocated copy, which has to be freed with xmlFree once the string holds
  // the text.
  std::string result(asText(value));
  xmlFree(value);
  return result;
}

std::string Element::text() const {
  std::string result;
  if (!node_) return result;
  // Text inside nested elements is left out: 1, then a child element holding 2, then 3 gives 13.
  for (xmlNode *child = node_->children; child; child = child->next)
    if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content)
      result += asText(child->content);
  return result;
}

std::vector<Element> Element::children(const char *name) const {
  std::vector<Element> result;
  if (!node_) return result;
  for (xmlNode *child = node_->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE &&
        (!name || xmlStrcmp(child->name, reinterpret_cast<const xmlChar *>(name)) == 0))
      result.emplace_back(child);
  return result;
}

Element Element::child(const char *name) const {
  if (!node_) return Element();
  for (xmlNode *child = node_->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && xmlStrcmp(child->name, reinterpret_cast<const xmlChar *>(name)) == 0)
      return Element(child);
  return Element();
}

std::optional<RootElement> readRootElement(const std::string &path, const char *attribute) {
  initialiseOnce();
  // A FIFO or a device named as a results file must not block the reader.
  const int descriptor = openRegularFile(path);
  if (descriptor < 0) return std::nullopt;
  ::close(descriptor);
  // The descriptor served only as the check; libxml2 opens the path again by name.
  xmlTextReaderPtr reader =
      xmlReaderForFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!reader) return std::nullopt;
  std::optional<RootElement> root;
  while (xmlTextReaderRead(reader) == 1) {
    // Comments, processing instructions and a doctype may come before the root element.
    if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT) continue;
    root.emplace();
    // This name belongs to the reader and must not be freed, unlike the attribute value below.
    if (const xmlChar *name = xmlTextReaderConstName(reader)) root->name = asText(name);
    if (xmlChar *value = xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar *>(attribute))) {
      root->attribute = asText(value);
      xmlFree(value);
    }
    break;
  }
  xmlFreeTextReader(reader);
  return root;
}

std::unique_ptr<Document> Document::parse(std::string_view text) {
  initialiseOnce();
  // xmlReadMemory takes the length as an int, so longer text is refused before the cast could cut
  // it.
  if (text.size() > INT_MAX) return nullptr;
  xmlDoc *document = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS);
  if (!document) return nullptr;
  return std::unique_ptr<Document>(new Document(document));
}

std::unique_ptr<Document> Document::parseFile(const std::string &path) {
  auto contents = readFileContents(path);
  if (!contents) return nullptr;
  return parse(*contents);
}

Document::~Document() { xmlFreeDoc(document_); }

Element Document::root() const { return Element(xmlDocGetRootElement(document_)); }

}  // namespace mdal::xml
