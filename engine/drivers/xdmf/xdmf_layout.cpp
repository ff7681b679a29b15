/*
 * Turns the XML of an XDMF document into an XdmfLayout: the time steps, their cell attributes, and
 * for each attribute the HDF5 selections and the function that combines them. readXdmfLayout
 * checks the root, then LayoutReader goes down from the temporal collection through its grids to
 * readAttribute and readHyperslab. The first thing it cannot accept ends the whole read, with
 * status and error set through fail. The HDF5 files are only named here, not opened.
 */
#include "drivers/xdmf/xdmf_layout.hpp"

#include <cmath>

#include "io/xml_document.hpp"
#include "mdal.h"
#include "util/numbers.hpp"
#include "util/text.hpp"

namespace mdal {

namespace {

class LayoutReader {
 public:
  // Both references belong to the caller and are written only on failure.
  LayoutReader(int &status, std::string &error) : status_(status), error_(error) {}

  std::optional<XdmfLayout> read(const xml::Element &root) {
    xml::Element collection;
    // Every match replaces the one before, so with several temporal collections the last is read.
    for (const xml::Element &grid : root.child("Domain").children("Grid"))
      if (grid.attribute("GridType") == "Collection" && grid.attribute("CollectionType") == "Temporal")
        collection = grid;
    if (!collection) return fail(Err_UnknownFormat, "no temporal collection of grids in Xdmf/Domain");
    XdmfLayout layout;
    for (const xml::Element &grid : collection.children("Grid")) {
      XdmfStep step;
      const xml::Element time = grid.child("Time");
      const std::string value = time.attribute("Value").value_or("");
      double hours = 0;
      const char *end = parseDouble(value.data(), value.data() + value.size(), hours);
      // A missing Time element, a Value that does not start with a number and one that is not
      // finite all end here. Text after the number is not looked at.
      if (!time || end == value.data() || !std::isfinite(hours))
        return fail(Err_UnknownFormat, "a time step without its Time Value");
      step.hours = hours;
      for (const xml::Element &attribute : grid.children("Attribute")) {
        // Other attributes are skipped before any check, so their form does not matter, while a
        // faulty cell attribute fails the whole layout.
        if (attribute.attribute("Center").value_or("") != "Cell") continue;  // only data on faces is read
        XdmfAttribute parsed;
        if (!readAttribute(attribute, parsed)) return std::nullopt;
        step.attributes.push_back(std::move(parsed));
      }
      layout.steps.push_back(std::move(step));
    }
    return layout;
  }

 private:
  // The result converts to an empty optional in read; the functions returning bool discard it with
  // a comma and give false instead.
  std::nullopt_t fail(int status, const std::string &message) {
    status_ = status;
    error_ = message;
    return std::nullopt;
  }

  bool readAttribute(const xml::Element &attribute, XdmfAttribute &parsed) {
    parsed.name = attribute.attribute("Name").value_or("");
    const std::string type = attribute.attribute("AttributeType").value_or("");
    if (parsed.name.empty()) return fail(Err_UnknownFormat, "an Attribute without a Name"), false;
    if (type != "Scalar" && type != "Vector")
      return fail(Err_UnknownFormat, "Attribute " + parsed.name + " is neither Scalar nor Vector"), false;
    parsed.isVector = type == "Vector";
    const xml::Element item = attribute.child("DataItem");
    const std::string kind = itemType(item);
    if (kind == "HyperSlab") {
      // The slab is created in place and filled by reference. If that fails it stays half filled,
      // but read then drops the whole attribute.
      parsed.operands.emplace_back();
      if (!readHyperslab(item, parsed.name, parsed.operands.back())) return false;
    } else if (kind == "Function") {
      // The order of the items gives the operand numbers: the first is $0, the second $1.
      for (const xml::Element &operand : item.children("DataItem")) {
        if (itemType(operand) != "HyperSlab")
          return fail(Err_UnknownFormat, "Function operands of " + parsed.name + " must be HyperSlab items"), false;
        parsed.operands.emplace_back();
        if (!readHyperslab(operand, parsed.name, parsed.operands.back())) return false;
      }
      std::string error;
      // Parsed after the operands because their count decides which $n are valid: with two items,
      // $2 is refused.
      parsed.function = XdmfFunction::parse(item.attribute("Function").value_or(""), parsed.operands.size(), error);
      if (!parsed.function) return fail(Err_UnknownFormat, "Attribute " + parsed.name + ": " + error), false;
    } else {
      return fail(Err_UnknownFormat, "Attribute " + parsed.name + " is neither a HyperSlab nor a Function"), false;
    }
    // A bare HyperSlab counts as one component, so it can only serve a Scalar; a Vector always
    // needs a Function with JOIN.
    const size_t components = parsed.function ? parsed.function->components() : 1;
    if ((parsed.isVector ? 2u : 1u) != components)
      return fail(Err_UnknownFormat, "Attribute " + parsed.name + ": a Vector needs JOIN, a Scalar must not use it"),
             false;
    return true;
  }

  static std::string itemType(const xml::Element &item) {
    if (!item) return "";
    // ItemType wins over Type when both are present. A missing item gives "", which matches no
    // kind the callers accept.
    if (auto type = item.attribute("ItemType")) return *type;
    return item.attribute("Type").value_or("");
  }

  // <DataItem ItemType="HyperSlab"> holding an XML item "start / stride / count" (3 rows of n) and
  // an HDF item "file:/path".
  bool readHyperslab(const xml::Element &item, const std::string &name, XdmfHyperslab &slab) {
    const std::vector<xml::Element> parts = item.children("DataItem");
    // The first item may leave out its Format and then counts as XML, while the second must state
    // HDF.
    if (parts.size() != 2 || parts[0].attribute("Format").value_or("XML") != "XML" ||
        parts[1].attribute("Format").value_or("") != "HDF")
      return fail(Err_UnknownFormat, "HyperSlab of " + name + " is not an XML item followed by an HDF item"), false;
    std::vector<std::string_view> tokens;
    // Kept in a named string because the tokens are views into it.
    const std::string numbers = parts[0].text();
    splitTokens(numbers, tokens, " \t\r\n");
    // Three rows of equal length, so the count must divide by 3; at most 32 axes are accepted.
    if (tokens.empty() || tokens.size() % 3 != 0 || tokens.size() > 3 * 32)
      return fail(Err_UnknownFormat, "HyperSlab of " + name + " is not start, stride and count rows"), false;
    const size_t rank = tokens.size() / 3;
    // One pass over all three rows, told apart by i. For "5 0 1 1 1 100" the rank is 2: i = 0 and
    // 1 give the start {5, 0}, 2 and 3 are strides that must be 1, and 4 and 5 give the count {1,
    // 100}, that is 100 elements of row 5.
    for (size_t i = 0; i < 3 * rank; ++i) {
      const int64_t value = toInt64(tokens[i]);
      if (value < 0 || (i >= rank && i < 2 * rank && value != 1) || (i >= 2 * rank && value < 1))
        return fail(Err_UnknownFormat, "HyperSlab of " + name + " needs a start >= 0, a stride of 1 and a count >= 1"),
               false;
      if (i < rank) slab.start.push_back(static_cast<uint64_t>(value));
      if (i >= 2 * rank) slab.count.push_back(static_cast<uint64_t>(value));
    }
    // Counts the axes longer than 1. {1, 100} has one and passes, as does {1, 1} with none; {2,
    // 100} has two and is refused.
    size_t runs = 0;
    for (uint64_t count : slab.count) runs += count > 1;
    if (runs > 1) return fail(Err_UnknownFormat, "HyperSlab of " + name + " selects more than one axis"), false;
    const std::string reference(trim(parts[1].text()));
    // Splits at the first colon, with text required on both sides: "run.h5:/a/b" gives the file
    // "run.h5" and the path "/a/b".
    const size_t colon = reference.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == reference.size())
      return fail(Err_UnknownFormat, "HDF item of " + name + " is not \"file:/path\""), false;
    slab.file = reference.substr(0, colon);
    slab.path = reference.substr(colon + 1);
    return true;
  }

  int &status_;
  std::string &error_;
};

}  // namespace

// Product of the counts, held at SIZE_MAX instead of wrapping to a small number. The division
// needs every count to be at least 1, which readHyperslab ensures; with no counts the result is 1.
size_t XdmfHyperslab::elements() const {
  size_t n = 1;
  for (uint64_t c : count) n = c > SIZE_MAX / n ? SIZE_MAX : n * static_cast<size_t>(c);
  return n;
}

bool isXdmfDocument(const xml::Document &document) {
  const xml::Element root = document.root();
  // A missing Version compares unequal, so such a document is refused like one of another version.
  return root.name() == "Xdmf" && root.attribute("Version") == "2.0";
}

std::optional<XdmfLayout> readXdmfLayout(const xml::Document &document, int &status, std::string &error) {
  if (!isXdmfDocument(document)) {
    status = Err_UnknownFormat;
    error = "the XML root is not <Xdmf Version=\"2.0\">";
    return std::nullopt;
  }
  return LayoutReader(status, error).read(document.root());
}

}  // namespace mdal
