// Bands of a raster gathered into dataset groups: bands of one name form a group, one dataset per
// band (a pair of bands for a vector, matched by time), groups in name order, datasets in time
// order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drivers/gdal/raster_band_source.hpp"
#include "drivers/gdal/vector_band_name.hpp"
#include "util/datetime.hpp"

namespace mdal {

class GridFaces;
class Mesh;

// When a band's values hold, as its driver reads them from the band's metadata.
struct BandTime {
  DateTime reference;             // the reference time the band states (invalid when none)
  std::optional<DateTime> valid;  // an absolute time: the dataset's time counts from the group's reference
  int64_t offsetMs = 0;           // otherwise the time from the reference, in milliseconds
};

class RasterGroups {
 public:
  // Adds a band called `name` (before the vector rules) valid at `time`.
  void addBand(const std::string &name, const BandTime &time, RasterBand band);
  bool empty() const { return groups_.empty(); }
  // The groups as the mesh's dataset groups of `driverName`, values read from the bands on demand.
  void addTo(Mesh &mesh, const std::string &driverName, std::shared_ptr<const GridFaces> faces) const;

 private:
  struct PendingDataset {
    int64_t timeMs = 0;
    BandPtr x;
    BandPtr y;
  };
  struct PendingGroup {
    DateTime reference;
    bool vector = false;
    std::vector<PendingDataset> datasets;
  };

  std::map<std::string, PendingGroup> groups_;
};

}  // namespace mdal
