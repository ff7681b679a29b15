#include "drivers/ascii_dat/ascii_dat_writer.hpp"

#include <string>

#include "core/mesh.hpp"
#include "core/status.hpp"
#include "drivers/ascii_dat/dat_file_name.hpp"
#include "drivers/ascii_dat/dat_node_numbering.hpp"
#include "drivers/ascii_dat/dat_number_text.hpp"
#include "drivers/common/duration_unit.hpp"
#include "util/atomic_file.hpp"

namespace mdal {
namespace {

constexpr const char *kDriverName = "ASCII_DAT";
constexpr size_t kFlushSize = size_t{1} << 20;

// The unit the group's times are written in: the group's own TIMEUNITS word when it has one the
// file can carry (one token), so the word survives a round trip; else hours, written "0" as MDAL
// writes it.
struct TimeUnits {
  std::string word = "0";
  TimeUnit unit = TimeUnit::Hours;
};

TimeUnits timeUnitsOf(const DatasetGroup &group) {
  TimeUnits result;
  const std::string *word = group.metadata.find("TIMEUNITS");
  if (word == nullptr || word->empty() || word->find_first_of(" \t\r\n") != std::string::npos) return result;
  result.word = *word;
  result.unit = durationUnitFromWord(*word);
  return result;
}

// A line break inside the name would end the NAME card early and corrupt the file.
std::string nameForCard(std::string name) {
  for (char &c : name)
    if (c == '\n' || c == '\r') c = ' ';
  return name;
}

class AsciiDatWriter {
 public:
  AsciiDatWriter(const DatasetGroup &group, AtomicFile &file)
      : group_(group), mesh_(*group.mesh()), file_(file), numbering_(mesh_) {
    text_.reserve(kFlushSize + 4096);
  }

  bool write() {
    const TimeUnits units = timeUnitsOf(group_);
    text_ += "DATASET\nOBJTYPE \"mesh2d\"\n";
    // Before BEGSCL/BEGVEC, where readers apply it to the block that follows.
    if (group_.referenceTime.isValid()) {
      text_ += "RT_JULIAN ";
      appendShortest(text_, group_.referenceTime.toJulianDay());
      text_ += '\n';
    }
    text_ += group_.isScalar ? "BEGSCL\n" : "BEGVEC\n";
    text_ += "ND ";
    appendInteger(text_, static_cast<long long>(numbering_.nodeCount()));
    text_ += "\nNC ";
    appendInteger(text_, static_cast<long long>(mesh_.faceCount() + mesh_.edgeCount()));
    text_ += "\nNAME \"" + nameForCard(group_.name()) + "\"\n";
    text_ += "TIMEUNITS " + units.word + "\n";
    for (const auto &dataset : group_.datasets) writeTimeStep(*dataset, units.unit);
    text_ += "ENDDS\n";
    flush();
    return file_.commit();
  }

 private:
  void writeTimeStep(const Dataset &dataset, TimeUnit unit) {
    const bool onVertices = group_.location == DataOnVertices;
    const bool withActiveFlags = onVertices && dataset.supportsActiveFlag;
    text_ += withActiveFlags ? "TS 1 " : "TS 0 ";
    appendShortest(text_, timeForWriting(dataset.timeMs, unit));
    text_ += '\n';
    if (withActiveFlags) {
      for (size_t face = 0; face < mesh_.faceCount(); ++face) {
        const bool active = face >= dataset.activeFlagCount() || dataset.activeFlagAt(face) != 0;
        text_ += active ? "1\n" : "0\n";
        flushWhenFull();
      }
    }
    if (onVertices) {
      DatNodeNumbering::Cursor cursor(numbering_);
      for (size_t node = 0; node < numbering_.nodeCount(); ++node) writeValueLine(dataset, cursor.next());
    } else {
      const size_t count = mesh_.elementCount(group_.location);
      for (size_t element = 0; element < count; ++element) writeValueLine(dataset, static_cast<int64_t>(element));
    }
  }

  // One line per item; an id the mesh lacks (or a value the dataset lacks) is written as no-data.
  void writeValueLine(const Dataset &dataset, int64_t item) {
    const size_t components = group_.isScalar ? 1 : 2;
    const size_t first = static_cast<size_t>(item) * components;
    const bool present = item >= 0 && first + components <= dataset.valueStoreSize();
    if (group_.isScalar) {
      if (present)
        appendShortest(text_, dataset.valueAt(first));
      else
        text_ += "nan";
    } else if (present) {
      appendShortest(text_, dataset.valueAt(first));
      text_ += ' ';
      appendShortest(text_, dataset.valueAt(first + 1));
    } else {
      text_ += "nan nan";
    }
    text_ += '\n';
    flushWhenFull();
  }

  void flushWhenFull() {
    if (text_.size() >= kFlushSize) flush();
  }
  void flush() {
    file_.write(text_);
    text_.clear();
  }

  const DatasetGroup &group_;
  const Mesh &mesh_;
  AtomicFile &file_;
  DatNodeNumbering numbering_;
  std::string text_;
};

}  // namespace

bool writeAsciiDat(DatasetGroup &group) {
  const Mesh &mesh = *group.mesh();
  if (group.location != DataOnVertices && group.location != DataOnFaces && group.location != DataOnEdges) {
    recordError(Err_IncompatibleDataset, kDriverName, "Only data on vertices, faces or edges can be written");
    return false;
  }
  // Element data of a mesh with both faces and edges could not be told apart on reading. Vertex
  // data can: MDAL refuses those too, though its reader takes them back on such meshes.
  if (group.location != DataOnVertices && mesh.faceCount() > 0 && mesh.edgeCount() > 0) {
    recordError(Err_IncompatibleMesh, kDriverName, "Cannot write element data of a mixed 1D, 2D mesh");
    return false;
  }
  // Readers tell element data from vertex data by the file name.
  if (group.location != DataOnVertices) group.uri = datElementDataPath(group.uri);

  AtomicFile file(group.uri);
  if (!file.isOpen()) {
    recordError(Err_FailToWriteToDisk, kDriverName, "Could not open file " + group.uri);
    return false;
  }
  if (!AsciiDatWriter(group, file).write()) {
    recordError(Err_FailToWriteToDisk, kDriverName, "Could not write file " + group.uri);
    return false;
  }
  return true;
}

}  // namespace mdal
