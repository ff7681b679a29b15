/*
 * Bands are collected first and turned into dataset groups afterwards. addBand files each band
 * under its parsed group name and its time, joining the two components of a vector as they arrive
 * in either order. addTo then sorts each group by time, decides whether it is a vector or a
 * scalar, and hands its bands to sources. The sources made by one addTo call share a single stripe
 * of rows.
 */
#include "drivers/gdal/raster_groups.hpp"

#include <algorithm>

#include "core/dataset_group.hpp"
#include "core/mesh.hpp"
#include "drivers/gdal/raster_grid.hpp"

namespace mdal {

void RasterGroups::addBand(const std::string &name, const BandTime &time, RasterBand band) {
  const VectorBandName parsed = parseVectorBandName(name);
  const auto [entry, inserted] = groups_.try_emplace(parsed.groupName);
  PendingGroup &group = entry->second;
  // The first band of a group fixes the reference time for the whole group. With a reference of
  // 00:00, a band valid at 06:00 the same day gets 21600000 ms; without a valid reference an
  // absolute time counts as 0.
  if (inserted) group.reference = time.reference;
  const int64_t timeMs =
      time.valid ? (group.reference.isValid() ? time.valid->milliseconds() - group.reference.milliseconds() : 0)
                 : time.offsetMs;

  if (parsed.component == VectorComponent::None) {
    group.datasets.push_back({timeMs, std::make_shared<const RasterBand>(std::move(band)), nullptr});
    return;
  }
  group.vector = true;
  const bool isX = parsed.component == VectorComponent::X;
  // The other component of the same time is waiting for this one, unless both are taken.
  for (PendingDataset &dataset : group.datasets) {
    // A band joins only a dataset of its own time whose slot is free and whose other component is
    // present. A second x at one time therefore starts a new dataset instead of replacing the
    // first.
    BandPtr &slot = isX ? dataset.x : dataset.y;
    const BandPtr &other = isX ? dataset.y : dataset.x;
    if (dataset.timeMs == timeMs && !slot && other) {
      slot = std::make_shared<const RasterBand>(std::move(band));
      return;
    }
  }
  PendingDataset dataset{timeMs, nullptr, nullptr};
  (isX ? dataset.x : dataset.y) = std::make_shared<const RasterBand>(std::move(band));
  group.datasets.push_back(std::move(dataset));
}

void RasterGroups::addTo(Mesh &mesh, const std::string &driverName, std::shared_ptr<const GridFaces> faces) const {
  const size_t vertexCount = mesh.vertexCount();
  auto stripe = std::make_shared<RasterStripe>();
  for (const auto &[name, pending] : groups_) {
    std::vector<PendingDataset> datasets = pending.datasets;
    // The sort works on a copy, as the method is const, and is stable, so datasets of equal time
    // keep the order in which their bands were added.
    std::stable_sort(datasets.begin(), datasets.end(),
                     [](const PendingDataset &a, const PendingDataset &b) { return a.timeMs < b.timeMs; });
    // A vector of which the file holds one component only is a scalar of that component.
    const bool anyX =
        std::any_of(datasets.begin(), datasets.end(), [](const PendingDataset &d) { return d.x != nullptr; });
    const bool anyY =
        std::any_of(datasets.begin(), datasets.end(), [](const PendingDataset &d) { return d.y != nullptr; });
    const bool vector = pending.vector && anyX && anyY;

    auto group = std::make_unique<DatasetGroup>(&mesh, driverName, mesh.uri, name, DataOnVertices, !vector);
    group->referenceTime = pending.reference;
    for (const PendingDataset &pendingDataset : datasets) {
      BandPtr x = pendingDataset.x, y = pendingDataset.y;
      // In a scalar group made of y bands alone the band moves to the x slot.
      if (!vector && !x) std::swap(x, y);
      auto source = std::make_unique<RasterBandSource>(faces, stripe, std::move(x), std::move(y), vector);
      auto dataset = std::make_unique<SourcedDataset>(group.get(), std::move(source), vertexCount * (vector ? 2 : 1),
                                                      faces->faceCount());
      dataset->timeMs = pendingDataset.timeMs;
      dataset->computeStatistics();
      group->addDataset(std::move(dataset));
    }
    group->computeStatistics();
    mesh.addGroup(std::move(group));
  }
}

}  // namespace mdal
