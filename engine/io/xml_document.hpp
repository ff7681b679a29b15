// A thin RAII layer over libxml2 for the XML half of XDMF: a parsed document and read-only views
// of its elements. Parse errors are not printed; they come back as a null document. The network
// and external entities are never touched.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

namespace mdal::xml {

// A view of one element; valid while its document lives.
class Element {
 public:
  Element() = default;
  explicit Element(_xmlNode *node) : node_(node) {}

  explicit operator bool() const { return node_ != nullptr; }
  std::string name() const;
  std::optional<std::string> attribute(const char *name) const;
  // The text of the element's own text and CDATA children, joined.
  std::string text() const;
  // Child elements, all or those named `name`, in document order.
  std::vector<Element> children(const char *name = nullptr) const;
  // The first child element named `name` (an empty view when none).
  Element child(const char *name) const;

 private:
  _xmlNode *node_ = nullptr;
};

// The name of the root element of the XML file at `path` and the value of its attribute
// `attribute` (empty when absent), read by streaming only up to that element, so probing a large
// file that is no XML costs next to nothing. Nullopt when no root element is found.
struct RootElement {
  std::string name;
  std::string attribute;
};
std::optional<RootElement> readRootElement(const std::string &path, const char *attribute);

class Document {
 public:
  // Null when the text is no well-formed XML.
  static std::unique_ptr<Document> parse(std::string_view text);
  static std::unique_ptr<Document> parseFile(const std::string &path);

  ~Document();
  Document(const Document &) = delete;
  Document &operator=(const Document &) = delete;

  Element root() const;

 private:
  explicit Document(_xmlDoc *document) : document_(document) {}
  _xmlDoc *document_;
};

}  // namespace mdal::xml
