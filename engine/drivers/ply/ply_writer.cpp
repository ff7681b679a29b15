/*
 * Saves a mesh as PLY: a text header declaring elements and properties, then a body with their
 * values in the declared order. A planning step sorts the dataset groups by location into a layout
 * and checks names, metadata and volume structure; the header is then built and measured, so a
 * mesh refused on these grounds fails before the output is opened. Header and body both walk that
 * layout, and a property added or moved in one must change alike in the other, since the body
 * carries no names. Failures record an error and come back as false.
 */
#include "drivers/ply/ply_writer.hpp"

#include <cmath>
#include <limits>
#include <unordered_map>

#include "core/status.hpp"
#include "drivers/ply/ply_encoder.hpp"
#include "drivers/ply/ply_header.hpp"
#include "drivers/ply/ply_names.hpp"
#include "drivers/ply/ply_reader.hpp"

namespace mdal::ply {
namespace {

// Stands in for values a dataset does not hold; the reader fills its scalar and vector columns
// with NaN too before the body is read.
constexpr double kNoData = std::numeric_limits<double>::quiet_NaN();

// What goes into the file: the first dataset of each group that has one.
struct Layout {
  Encoding encoding = Encoding::BinaryLittleEndian;
  // Borrowed pointers: the mesh owns the groups, so a layout must not outlive it. The order within
  // each vector is the order of the properties in both header and body.
  std::vector<const DatasetGroup *> vertexGroups, faceGroups, volumeGroups, edgeGroups;
  Type faceCountType = Type::UInt8;
  std::vector<Type> volumeCountTypes;  // per volume group
};

// A mesh whose `format` metadata names an encoding is written in that encoding. Absent or
// unrecognised text falls back to little-endian binary.
Encoding encodingOf(const Mesh &mesh) {
  const std::string *format = mesh.metadata.find("format");
  if (format && *format == "ascii") return Encoding::Ascii;
  if (format && *format == "binary_big_endian") return Encoding::BinaryBigEndian;
  return Encoding::BinaryLittleEndian;
}

// Returns false so that a check can record its error and leave in one statement.
bool fail(MDAL_Status status, const std::string &message) {
  recordError(status, kDriverName, message);
  return false;
}

// A property name is one non-empty header token (see ply_names.hpp); the reader gives a few
// names a meaning of their own.
bool isStorableName(const std::string &name) { return !name.empty(); }

// These are the names to which the reader's planning functions give a role of their own.
// `vertex_index` is not among them: the reader takes it for the face list only when
// `vertex_indices` is absent, and the header written here declares that list whenever there are
// faces.
bool isReservedName(const std::string &name, MDAL_DataLocation location) {
  switch (location) {
    case DataOnVertices: return name == "x" || name == "y" || name == "z" || name == "X" || name == "Y" || name == "Z";
    case DataOnFaces:
    case DataOnVolumes:
      return name == "vertex_indices" || (name.size() >= 6 && name.compare(name.size() - 6, 6, "__vols") == 0);
    case DataOnEdges: return name == "vertex1" || name == "vertex2";
    default: return false;
  }
}

// Tests the raw names, before encoding. Spaces, control characters and '%' pass, because
// encodePropertyName turns them into %XX: "Water Depth" is stored as "Water%20Depth".
bool checkNames(const std::vector<const DatasetGroup *> &groups) {
  for (const DatasetGroup *group : groups) {
    const std::string name = group->name();
    if (!isStorableName(name) || isReservedName(name, group->location))
      return fail(Err_IncompatibleDatasetGroup, "group name '" + name + "' cannot be stored as a PLY property");
  }
  return true;
}

// Volume values P and levels P__vols pair by name, so a volume group needs a name no other face
// property shares.
bool checkVolumeNames(const Layout &layout) {
  for (const DatasetGroup *volume : layout.volumeGroups) {
    const std::string name = volume->name();
    // The group meets itself once in this count, so 1 means unique and 2 or more is a clash.
    size_t uses = 0;
    for (const auto *groups : {&layout.faceGroups, &layout.volumeGroups})
      for (const DatasetGroup *other : *groups) uses += other->name() == name;
    if (uses > 1)
      return fail(Err_IncompatibleDatasetGroup, "volume group name '" + name + "' is not unique among the face groups");
  }
  return true;
}

// A line break inside a comment would end it early and turn the rest into a header line of its
// own.
bool isHeaderText(const std::string &text) { return text.find_first_of("\r\n") == std::string::npos; }

bool checkMetadata(const Mesh &mesh) {
  if (!isHeaderText(mesh.projection)) return fail(Err_InvalidData, "the projection cannot be stored in a PLY comment");
  for (const auto &[key, value] : mesh.metadata.entries()) {
    // The key ends at the colon, so one inside the key would move the split: key "a:b" with value
    // "c" gives "a:b:c", which no longer tells where the key stopped.
    if (!isHeaderText(key) || key.find(':') != std::string::npos || !isHeaderText(value))
      return fail(Err_InvalidData, "metadata '" + key + "' cannot be stored in a PLY comment");
  }
  return true;
}

// The vertical structure must describe exactly the mesh's faces, or the lists would read garbage.
bool hasConsistentVolumes(const Dataset &dataset, size_t faces) {
  const std::vector<int> &levelCounts = dataset.levelCountsOfFaces();
  const std::vector<int> &firstVolumes = dataset.firstVolumesOfFaces();
  if (levelCounts.size() != faces || firstVolumes.size() != faces) return false;
  // Running total of the volumes before the current face. Each face must start exactly there, so
  // volumes are stored face by face without gaps or overlaps: level counts 2, 0, 3 need first
  // volumes 0, 2, 2 and give 5 in total.
  int64_t volumes = 0;
  for (size_t i = 0; i < faces; ++i) {
    if (levelCounts[i] < 0 || firstVolumes[i] != volumes) return false;
    volumes += levelCounts[i];
  }
  // A face with n volumes has n + 1 levels, top and bottom included, hence one extra level value
  // per face: 3 faces with 5 volumes need at least 8. writeBody indexes both stores on the
  // strength of these tests.
  return volumes == dataset.volumeCount && dataset.valueStoreSize() >= static_cast<size_t>(volumes) &&
         dataset.levelValueCount() >= faces + static_cast<size_t>(volumes);
}

// A uchar count holds at most 255; a list of 256 needs uint.
Type countTypeFor(int64_t longestList) { return longestList <= 255 ? Type::UInt8 : Type::UInt32; }

bool plan(const Mesh &mesh, Layout &layout) {
  layout.encoding = encodingOf(mesh);
  for (const auto &owned : mesh.groups()) {
    const DatasetGroup *group = owned.get();
    // The later steps take datasets.front() without asking again, so groups without a dataset must
    // be dropped here.
    if (group->datasets.empty()) continue;  // nothing to write; MDAL crashed here
    switch (group->location) {
      case DataOnVertices:
        // The reader adds Bed Elevation to the mesh by itself, so it is not stored as a property
        // as well.
        if (group->name() != "Bed Elevation") layout.vertexGroups.push_back(group);
        break;
      case DataOnFaces:
        if (mesh.faceCount() > 0) layout.faceGroups.push_back(group);
        break;
      case DataOnVolumes:
        if (!group->isScalar) {
          // Only a warning: this group is left out and the rest of the mesh is still saved.
          recordWarning(Err_IncompatibleDatasetGroup, kDriverName, "PLY: Vector Datasets on Volumes are not supported");
        } else if (mesh.faceCount() > 0) {
          layout.volumeGroups.push_back(group);
        }
        break;
      case DataOnEdges:
        if (mesh.edgeCount() > 0) layout.edgeGroups.push_back(group);
        break;
      default: break;
    }
  }
  // Evaluation stops at the first check that fails, so a single error is recorded.
  if (!checkNames(layout.vertexGroups) || !checkNames(layout.faceGroups) || !checkNames(layout.volumeGroups) ||
      !checkNames(layout.edgeGroups) || !checkVolumeNames(layout) || !checkMetadata(mesh))
    return false;

  int longestFace = 0;
  for (size_t f = 0; f < mesh.faceCount(); ++f) longestFace = std::max(longestFace, mesh.faceSize(f));
  layout.faceCountType = countTypeFor(longestFace);
  for (const DatasetGroup *group : layout.volumeGroups) {
    const Dataset &dataset = *group->datasets.front();
    if (!hasConsistentVolumes(dataset, mesh.faceCount()))
      return fail(Err_IncompatibleDatasetGroup, "volume group '" + group->name() + "' does not match the mesh faces");
    // The volume list and its level list share one count type, so the longer one, the levels,
    // decides: 254 volumes still fit uchar, while 255 mean 256 levels and need uint. Widening
    // before adding 1 keeps the sum from overflowing int.
    layout.volumeCountTypes.push_back(countTypeFor(static_cast<int64_t>(dataset.maximumLevelCount) + 1));
  }
  return true;
}

const char *typeName(Type type) { return type == Type::UInt8 ? "uchar" : "uint"; }

std::string headerText(const Mesh &mesh, const Layout &layout) {
  std::string text = "ply\nformat ";
  text += encodingName(layout.encoding);
  text += " 1.0\nobj_info Generated by MDAL\n";
  // Same container and insertion order as MDAL's writer, so the comments come out in its order.
  // `key:value` without an added space: the reader keeps everything after the colon, so the value
  // comes back unchanged.
  std::unordered_map<std::string, std::string> comments;
  comments.emplace("crs", " " + mesh.projection);
  // The encoding already stands in the `format` line and the projection supplies `crs`, so
  // metadata entries under those keys are not written a second time.
  for (const auto &[key, value] : mesh.metadata.entries())
    if (key != "format" && key != "crs") comments.emplace(key, value);
  for (const auto &[key, value] : comments) text += "comment " + key + ":" + value + "\n";

  // A vector group becomes a list whose length is always 2, matching the count that
  // writeGroupValues puts before each pair.
  auto groupProperties = [&text](const std::vector<const DatasetGroup *> &groups) {
    for (const DatasetGroup *group : groups)
      text += (group->isScalar ? "property double " : "property list uchar double ") +
              encodePropertyName(group->name()) + "\n";
  };
  text += "element vertex " + std::to_string(mesh.vertexCount()) + "\n";
  text += "property double x\nproperty double y\nproperty double z\n";
  groupProperties(layout.vertexGroups);
  if (mesh.faceCount() > 0) {
    text += "element face " + std::to_string(mesh.faceCount()) + "\n";
    text += std::string("property list ") + typeName(layout.faceCountType) + " uint vertex_indices\n";
    groupProperties(layout.faceGroups);
    for (size_t v = 0; v < layout.volumeGroups.size(); ++v) {
      const std::string type = typeName(layout.volumeCountTypes[v]);
      // The suffix is added after encoding. It has no character that needs escaping, so decoding
      // the levels' name gives the group name plus `__vols`, the pairing the reader looks for.
      const std::string name = encodePropertyName(layout.volumeGroups[v]->name());
      text += "property list " + type + " double " + name + "\n";
      text += "property list " + type + " double " + name + "__vols\n";
    }
  }
  if (mesh.edgeCount() > 0) {
    text += "element edge " + std::to_string(mesh.edgeCount()) + "\n";
    text += "property uint vertex1\nproperty uint vertex2\n";
    groupProperties(layout.edgeGroups);
  }
  text += "end_header\n";
  return text;
}

// Refuses, before the target is touched, a header the reader would not read back.
bool headerReadsBack(std::string_view header) {
  for (size_t start = 0; start < header.size();) {
    const size_t end = header.find('\n', start);
    // The length leaves out the line break, as the reader's own test against the same limit does
    // on the line it is handed.
    const size_t length = (end == std::string_view::npos ? header.size() : end) - start;
    if (length > kLongestHeaderLine) {
      const std::string_view line = header.substr(start, 40);
      return fail(Err_InvalidData, "a header line of " + std::to_string(length) + " bytes is longer than the " +
                                       std::to_string(kLongestHeaderLine) + " a PLY reader reads (it begins '" +
                                       std::string(line) + "')");
    }
    start += length + 1;
  }
  return true;
}

// A dataset shorter than its element count is padded with NaN, so every element still gets all its
// declared values.
double valueOf(const Dataset &dataset, size_t index) {
  return index < dataset.valueStoreSize() ? dataset.valueAt(index) : kNoData;
}

void writeGroupValues(Encoder &encoder, const std::vector<const DatasetGroup *> &groups, size_t element) {
  for (const DatasetGroup *group : groups) {
    const Dataset &dataset = *group->datasets.front();
    if (group->isScalar) {
      encoder.real(valueOf(dataset, element));
      continue;
    }
    encoder.count(Type::UInt8, 2);
    // Vector values are stored interleaved, x then y: element 3 uses entries 6 and 7.
    encoder.real(valueOf(dataset, 2 * element));
    encoder.real(valueOf(dataset, 2 * element + 1));
  }
}

void writeBody(Encoder &encoder, const Mesh &mesh, const Layout &layout) {
  for (size_t v = 0; v < mesh.vertexCount(); ++v) {
    const double *xyz = mesh.coordinates.data() + 3 * v;
    encoder.real(xyz[0]);
    encoder.real(xyz[1]);
    encoder.real(xyz[2]);
    writeGroupValues(encoder, layout.vertexGroups, v);
    encoder.endElement();
  }
  // Per face the order is the vertex list, the face groups, then for each volume group its values
  // followed by its levels, as headerText declares them.
  for (size_t f = 0; f < mesh.faceCount(); ++f) {
    const int size = mesh.faceSize(f);
    const int *vertices = mesh.faceVertices(f);
    encoder.count(layout.faceCountType, static_cast<uint32_t>(size));
    for (int k = 0; k < size; ++k) encoder.unsignedInt(static_cast<uint32_t>(vertices[k]));
    writeGroupValues(encoder, layout.faceGroups, f);
    for (size_t g = 0; g < layout.volumeGroups.size(); ++g) {
      const Dataset &dataset = *layout.volumeGroups[g]->datasets.front();
      const int levels = dataset.levelCountsOfFaces()[f];
      const size_t first = static_cast<size_t>(dataset.firstVolumesOfFaces()[f]);
      encoder.count(layout.volumeCountTypes[g], static_cast<uint32_t>(levels));
      for (int k = 0; k < levels; ++k) encoder.real(dataset.valueAt(first + k));
      encoder.count(layout.volumeCountTypes[g], static_cast<uint32_t>(levels + 1));
      // Each earlier face stored one more level than volumes, so the levels of face f begin at
      // first + f. With level counts 2, 0, 3 the faces start at 0, 3 and 4; the last reads entries
      // 4 to 7. A face without volumes still writes one level.
      for (int k = 0; k <= levels; ++k) {
        double level = 0;
        dataset.copyLevelValues(first + f + static_cast<size_t>(k), 1, &level);
        encoder.real(level);
      }
    }
    encoder.endElement();
  }
  for (size_t e = 0; e < mesh.edgeCount(); ++e) {
    encoder.unsignedInt(static_cast<uint32_t>(mesh.edgeStart[e]));
    encoder.unsignedInt(static_cast<uint32_t>(mesh.edgeEnd[e]));
    writeGroupValues(encoder, layout.edgeGroups, e);
    encoder.endElement();
  }
}

}  // namespace

bool writeMesh(const Mesh &mesh, const std::string &file) {
  Layout layout;
  // The check that failed has already recorded its error, so false is simply passed on.
  if (!plan(mesh, layout)) return false;
  const std::string header = headerText(mesh, layout);
  if (!headerReadsBack(header)) return false;
  AtomicFile output(file);
  if (!output.isOpen()) return fail(Err_FailToWriteToDisk, "Could not open file " + file);
  {
    // The inner block ends the encoder's life before commit, so it can write nothing to the output
    // after that point.
    Encoder encoder(output, layout.encoding);
    encoder.text(header);
    writeBody(encoder, mesh, layout);
  }
  if (!output.commit()) return fail(Err_FailToWriteToDisk, "Could not write file " + file);
  return true;
}

}  // namespace mdal::ply
