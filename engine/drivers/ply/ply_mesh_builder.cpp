#include "drivers/ply/ply_mesh_builder.hpp"

#include <unordered_map>

#include "core/status.hpp"
#include "drivers/ply/ply_names.hpp"
#include "drivers/ply/ply_reader.hpp"
#include "util/text.hpp"

namespace mdal::ply {
namespace {

std::unique_ptr<DatasetGroup> newGroup(Mesh &mesh, const std::string &property, MDAL_DataLocation location,
                                       bool isScalar) {
  // The name doubles as the group's URI, as files written by MDAL expect.
  const std::string name = decodePropertyName(property);
  return std::make_unique<DatasetGroup>(&mesh, kDriverName, name, name, location, isScalar);
}

void finish(DatasetGroup &group, Dataset &dataset) {
  dataset.timeMs = 0;
  dataset.computeStatistics();
  group.computeStatistics();
}

void addValues(DatasetGroup &group, Column &column) {
  Dataset *dataset = group.addDataset();
  dataset->values = std::move(column.values);
  finish(group, *dataset);
}

// Face i has lengths[i] volumes and so lengths[i] + 1 level values. The level values form one
// array for the whole mesh, taken face after face in those amounts, so only the totals must
// agree; how a file spreads them over its faces' lists does not matter, as with MDAL's reader.
bool addVolumes(DatasetGroup &group, Column &values, Column &levels) {
  const size_t faces = values.lengths.size();
  if (levels.lengths.size() != faces || levels.values.size() != values.values.size() + faces) return false;
  int64_t volumes = 0;
  int maximum = 0;
  std::vector<int> faceToVolume(faces);
  for (size_t i = 0; i < faces; ++i) {
    faceToVolume[i] = static_cast<int>(volumes);
    volumes += values.lengths[i];
    maximum = std::max(maximum, values.lengths[i]);
    if (volumes > INT_MAX) return false;
  }
  if (static_cast<size_t>(volumes) != values.values.size()) return false;
  Dataset *dataset = group.addDataset();
  dataset->values = std::move(values.values);
  dataset->levelCounts = std::move(values.lengths);
  dataset->levelValues = std::move(levels.values);
  dataset->faceToVolume = std::move(faceToVolume);
  dataset->volumeCount = static_cast<int>(volumes);
  dataset->maximumLevelCount = maximum;
  finish(group, *dataset);
  return true;
}

void addElementGroups(const Element &element, const std::vector<PropertyPlan> &plans, MDAL_DataLocation location,
                      BodySink &sink, Mesh &mesh) {
  const size_t meshCount = mesh.elementCount(location);
  const bool haveValues = mesh.vertexCount() > 0;
  for (size_t p = 0; p < element.properties.size(); ++p) {
    const PropertyPlan &plan = plans[p];
    if (plan.target != Target::Scalar && plan.target != Target::Vector && plan.target != Target::List) continue;
    if (plan.partner == kLevelsOfVolume) continue;
    const std::string &name = element.properties[p].name;
    if (plan.target == Target::List) {
      auto group = newGroup(mesh, name, DataOnVolumes, true);
      if (haveValues && !addVolumes(*group, sink.columns[plan.column], sink.columns[plans[plan.partner].column]))
        recordError(Err_InvalidData, kDriverName, "Incomplete Volume Dataset");
      mesh.addGroup(std::move(group));
      continue;
    }
    auto group = newGroup(mesh, name, location, plan.target == Target::Scalar);
    if (static_cast<size_t>(element.count) != meshCount) {
      recordError(Err_InvalidData, kDriverName, "PLY: Invalid Number of Data Values");
    } else if (haveValues) {
      addValues(*group, sink.columns[plan.column]);
    }
    mesh.addGroup(std::move(group));
  }
}

}  // namespace

void applyComments(const Header &header, Mesh &mesh) {
  // MDAL keeps the comments in this container, so its iteration order is the metadata order that
  // programs reading PLY files through MDAL see; the same container reproduces it.
  std::unordered_map<std::string, std::string> entries;
  // Comments without a colon take the first free number. Numbers are only ever taken, never
  // freed, so the first free one never goes down: the search goes on from where it stopped and the
  // comments cost linear time, however many there are.
  int firstFree = 1;
  for (const std::string &comment : header.comments) {
    const size_t colon = comment.find(':');
    if (colon != std::string::npos) {
      entries.try_emplace(comment.substr(0, colon), comment.substr(colon + 1));
      continue;
    }
    while (entries.count("comment" + std::to_string(firstFree)) != 0) ++firstFree;
    entries.emplace("comment" + std::to_string(firstFree), comment);
  }
  for (const auto &[key, value] : entries) {
    if (key == "crs")
      mesh.projection = std::string(trim(value));
    else
      mesh.metadata.set(key, value);
  }
  mesh.metadata.set("format", encodingName(header.encoding));
}

void addPropertyGroups(const Header &header, BodySink &sink, Mesh &mesh) {
  mesh.addBedElevationGroup(mesh.uri);
  const struct {
    const char *element;
    MDAL_DataLocation location;
  } kOrder[] = {{"vertex", DataOnVertices}, {"face", DataOnFaces}, {"edge", DataOnEdges}};
  for (const auto &kind : kOrder) {
    for (size_t e = 0; e < header.elements.size(); ++e) {
      const Element &element = header.elements[e];
      if (element.name != kind.element) continue;
      // Face and edge properties need faces and edges to live on; vertex groups always exist.
      if (kind.location != DataOnVertices && element.count == 0) continue;
      addElementGroups(element, sink.plans[e], kind.location, sink, mesh);
    }
  }
}

}  // namespace mdal::ply
