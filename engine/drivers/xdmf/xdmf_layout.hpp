// What an XDMF file says, before any HDF5 file is opened: the cell attributes of each time step
// of the temporal collection, and where their values lie (hyperslabs of HDF5 datasets, combined
// by a Function).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drivers/xdmf/xdmf_function.hpp"

namespace mdal {

namespace xml {
class Document;
}

inline constexpr const char *kXdmfDriver = "XDMF";

// A run of values along one axis of an HDF5 dataset: [start, start + count) along `axis`, the
// other axes fixed at `start`.
struct XdmfHyperslab {
  std::string file;  // as written, relative to the XML file
  std::string path;  // HDF5 path inside it
  std::vector<uint64_t> start;
  std::vector<uint64_t> count;
  size_t elements() const;
};

struct XdmfAttribute {
  std::string name;
  bool isVector = false;
  std::vector<XdmfHyperslab> operands;
  std::optional<XdmfFunction> function;  // none: the single operand is the values
};

struct XdmfStep {
  double hours = 0;
  std::vector<XdmfAttribute> attributes;
};

struct XdmfLayout {
  std::vector<XdmfStep> steps;
};

// Whether the document's root is <Xdmf Version="2.0">.
bool isXdmfDocument(const xml::Document &document);

// The layout, or nullopt with `error` (the status to record in `status`).
std::optional<XdmfLayout> readXdmfLayout(const xml::Document &document, int &status, std::string &error);

}  // namespace mdal
