#include "drivers/ply/ply_reader.hpp"

#include <cmath>
#include <limits>

#include "core/status.hpp"
#include "drivers/ply/ply_body.hpp"
#include "drivers/ply/ply_header.hpp"
#include "drivers/ply/ply_input.hpp"
#include "drivers/ply/ply_memory.hpp"
#include "drivers/ply/ply_mesh_builder.hpp"
#include "util/prefault.hpp"
#include "util/reader_threads.hpp"
#include "util/task_team.hpp"

namespace mdal::ply {

const char *const kDriverName = "PLY";

namespace {

constexpr std::string_view kVolumeLevelsSuffix = "__vols";

const Property *findProperty(const Element &element, std::string_view name, bool isList) {
  for (const Property &property : element.properties)
    if (property.name == name && property.isList == isList) return &property;
  return nullptr;
}

// The face's vertex list: `vertex_indices`, or `vertex_index` as trimesh, Blender and other
// exporters name it. With both, `vertex_indices` wins and the other is an ordinary face property.
std::string_view faceListName(const Element &element) {
  if (!findProperty(element, "vertex_indices", true) && findProperty(element, "vertex_index", true))
    return "vertex_index";
  return "vertex_indices";
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

size_t newColumn(BodySink &sink) {
  sink.columns.emplace_back();
  return sink.columns.size() - 1;
}

// Every property gets its destination before the body is read, so the body readers do no
// look-ups per value.
std::vector<PropertyPlan> planVertex(const Element &element, BodySink &sink) {
  std::vector<PropertyPlan> plans(element.properties.size());
  bool seen[3] = {false, false, false};
  for (size_t p = 0; p < element.properties.size(); ++p) {
    const Property &property = element.properties[p];
    int axis = -1;
    if (!property.isList) {
      if (property.name == "x" || property.name == "X") axis = 0;
      if (property.name == "y" || property.name == "Y") axis = 1;
      if (property.name == "z" || property.name == "Z") axis = 2;
    }
    if (axis >= 0 && !seen[axis]) {
      seen[axis] = true;
      plans[p].target = axis == 0 ? Target::X : axis == 1 ? Target::Y : Target::Z;
      continue;
    }
    plans[p] = {property.isList ? Target::Vector : Target::Scalar, newColumn(sink)};
  }
  return plans;
}

std::vector<PropertyPlan> planFace(const Element &element, BodySink &sink) {
  std::vector<PropertyPlan> plans(element.properties.size());
  bool haveIndices = false;
  const std::string_view listName = faceListName(element);
  for (size_t p = 0; p < element.properties.size(); ++p) {
    const Property &property = element.properties[p];
    if (!haveIndices && property.name == listName) {
      haveIndices = true;
      plans[p].target = Target::FaceIndices;
      continue;
    }
    plans[p] = {property.isList ? Target::Vector : Target::Scalar, newColumn(sink)};
  }
  // A list P with a list P__vols is a volume group: both keep every value.
  for (size_t p = 0; p < element.properties.size(); ++p) {
    const Property &levels = element.properties[p];
    if (!levels.isList || plans[p].target != Target::Vector || !endsWith(levels.name, kVolumeLevelsSuffix)) continue;
    const std::string_view base =
        std::string_view(levels.name).substr(0, levels.name.size() - kVolumeLevelsSuffix.size());
    for (size_t q = 0; q < element.properties.size(); ++q) {
      if (q == p || !element.properties[q].isList || element.properties[q].name != base) continue;
      if (plans[q].target != Target::Vector) continue;
      plans[q].target = Target::List;
      plans[q].partner = static_cast<int>(p);
      plans[p].target = Target::List;
      plans[p].partner = kLevelsOfVolume;
      break;
    }
  }
  return plans;
}

std::vector<PropertyPlan> planEdge(const Element &element, BodySink &sink) {
  std::vector<PropertyPlan> plans(element.properties.size());
  const bool edges = findProperty(element, "vertex1", false) && findProperty(element, "vertex2", false);
  bool haveStart = false, haveEnd = false;
  for (size_t p = 0; p < element.properties.size(); ++p) {
    const Property &property = element.properties[p];
    if (edges && !property.isList && !haveStart && property.name == "vertex1") {
      haveStart = true;
      plans[p].target = Target::EdgeStart;
      continue;
    }
    if (edges && !property.isList && !haveEnd && property.name == "vertex2") {
      haveEnd = true;
      plans[p].target = Target::EdgeEnd;
      continue;
    }
    plans[p] = {property.isList ? Target::Vector : Target::Scalar, newColumn(sink)};
  }
  return plans;
}

// Sizes the mesh arrays and columns for an element whose count the file size has vouched for.
// The team writes the face offsets' zeros, faulting their fresh pages in: on one thread that is
// time the others would wait through.
void prepare(const Element &element, const std::vector<PropertyPlan> &plans, Encoding encoding, BodySink &sink,
             TaskTeam &team) {
  const size_t count = static_cast<size_t>(element.count);
  Mesh &mesh = sink.mesh();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (element.name == "vertex") {
    int axes = 0;
    for (const PropertyPlan &plan : plans)
      axes += plan.target == Target::X || plan.target == Target::Y || plan.target == Target::Z;
    mesh.coordinates.clear();
    reserveLarge(mesh.coordinates, 3 * count);
    if (axes == 3) {
      mesh.coordinates.resize(3 * count);  // not zero-filled: the body sets every coordinate
    } else {
      // Missing x or y read as NaN, a missing z as 0.
      mesh.coordinates.assign(3 * count, nan);
      for (size_t i = 0; i < count; ++i) mesh.coordinates[3 * i + 2] = 0.0;
    }
  }
  for (const PropertyPlan &plan : plans) {
    switch (plan.target) {
      case Target::X:
      case Target::Y:
      case Target::Z: break;
      case Target::FaceIndices:
        if (isPlainFaceList(element, plans, encoding)) {
          // Sized by their reader, as the faces' lengths demand.
          mesh.faceIndices.clear();
          sink.largestFaceIndex = 0;
        }
        reserveLarge(mesh.faceOffsets, count + 1);
        reserveLarge(mesh.faceIndices, 3 * count);
        if (!isPlainFaceList(element, plans, encoding)) {
          // Zeros written across the team, so that its threads fault the fresh pages in.
          mesh.faceOffsets.resize(count + 1);
          fillAcrossTeam(team, mesh.faceOffsets.data(), count + 1, 0);
        }
        break;
      case Target::EdgeStart: mesh.edgeStart.assign(count, 0); break;
      case Target::EdgeEnd: mesh.edgeEnd.assign(count, 0); break;
      case Target::Scalar: sink.columns[plan.column].values.assign(count, nan); break;
      case Target::Vector: sink.columns[plan.column].values.assign(2 * count, nan); break;
      case Target::List: sink.columns[plan.column].lengths.assign(count, 0); break;
      case Target::Skip: break;
    }
  }
}

// The least number of bytes one element takes in the body, to refuse counts the file cannot hold.
// An ASCII element is at least its line end; a binary element without properties takes nothing.
uint64_t minimumElementBytes(const Element &element, Encoding encoding) {
  if (encoding != Encoding::Ascii && element.properties.empty()) return 0;
  uint64_t bytes = 0;
  for (const Property &property : element.properties) {
    if (encoding == Encoding::Ascii)
      bytes += 2;  // a digit and a separator
    else
      bytes += sizeOf(property.isList ? property.countType : property.valueType);
  }
  return std::max<uint64_t>(bytes, 1);
}

bool indicesInRange(const Mesh &mesh, const BodySink &sink) {
  // One unsigned comparison catches negative indices too.
  const unsigned limit = static_cast<unsigned>(mesh.vertexCount());
  unsigned outside = 0;
  if (!mesh.faceIndices.empty()) outside |= static_cast<unsigned>(sink.largestFaceIndex >= limit);
  for (size_t e = 0; e < mesh.edgeCount(); ++e)
    outside |= static_cast<unsigned>(static_cast<unsigned>(mesh.edgeStart[e]) >= limit) |
               static_cast<unsigned>(static_cast<unsigned>(mesh.edgeEnd[e]) >= limit);
  return outside == 0;
}

std::unique_ptr<Mesh> failLoad(MDAL_Status status, const std::string &message) {
  recordError(status, kDriverName, message);
  return nullptr;
}

}  // namespace

std::unique_ptr<Mesh> readMesh(const std::string &file) {
  resetStatus();
  ChunkedInput input;
  // The file was found to exist before the loader ran: what cannot be opened as a regular file
  // here (a directory) is simply not a PLY file.
  if (!input.open(file)) return failLoad(Err_UnknownFormat, "Invalid file format.");

  HeaderParser parser;
  std::string_view line;
  bool more = true;
  while (more && input.nextLine(line, kLongestHeaderLine)) {
    if (line.size() > kLongestHeaderLine) return failLoad(Err_UnknownFormat, "Invalid header line.");
    more = parser.consume(line);
  }
  if (more) parser.finishWithoutEnd();
  if (!parser.problem().ok()) return failLoad(parser.problem().status, parser.problem().message);
  const Header &header = parser.header();

  auto mesh = std::make_unique<Mesh>(kDriverName);
  mesh->uri = file;
  BodySink sink(*mesh);
  for (const Element &element : header.elements) {
    if (element.name == "vertex")
      sink.plans.push_back(planVertex(element, sink));
    else if (element.name == "face")
      sink.plans.push_back(planFace(element, sink));
    else if (element.name == "edge")
      sink.plans.push_back(planEdge(element, sink));
    else
      sink.plans.emplace_back(element.properties.size());
    if (element.name == "face" && element.count > 0 && !findProperty(element, faceListName(element), true)) {
      if (findProperty(element, "vertex_indices", false))
        return failLoad(Err_InvalidData, "PLY: the triangles are not a list");
      return failLoad(Err_InvalidData, "PLY: face element without vertex_indices");
    }
  }

  BodyProblem problem;
  TaskTeam team(header.encoding == Encoding::Ascii ? readerThreadCount() : 1);
  input.readWith(&team);
  for (size_t e = 0; e < header.elements.size(); ++e) {
    const Element &element = header.elements[e];
    if (element.count == 0) continue;
    const uint64_t needed = (static_cast<uint64_t>(element.count) - 1) * minimumElementBytes(element, header.encoding);
    if (needed > input.remaining())
      return failLoad(Err_InvalidData, "Incomplete Element: the file is too short for " +
                                           std::to_string(element.count) + " elements " + element.name);
    prepare(element, sink.plans[e], header.encoding, sink, team);
    const bool read = header.encoding == Encoding::Ascii
                          ? readAsciiElement(input, element, sink.plans[e], sink, problem, team)
                          : readBinaryElement(input, header.encoding, element, sink.plans[e], sink, problem);
    if (!read) return failLoad(problem.status, problem.message);
  }
  if (input.readFailed()) return failLoad(Err_InvalidData, "Could not read file " + file);
  if (sink.badIndex || !indicesInRange(*mesh, sink))
    return failLoad(Err_InvalidData, "PLY: a face or an edge refers to a vertex that does not exist");
  mesh->faceVerticesMaximumCount = sink.faceSizeMaximum;

  applyComments(header, *mesh);
  addPropertyGroups(header, sink, *mesh);
  return mesh;
}

}  // namespace mdal::ply
