// The mesh of an H2i project: a GeoPackage polygon layer, one face per polygon (its exterior ring
// without the closing point), at the 1-based index its integer field "number" gives. Corners of
// neighbouring polygons are one vertex when their coordinates agree to a relative 1e-9.
#pragma once

#include <string>

#include "mdal.h"

namespace mdal {

class Mesh;

struct LayerFault {
  MDAL_Status status = MDAL_Status::None;
  std::string message;
};

// Whether GDAL opens the GeoPackage and it has the layer.
bool h2iMeshLayerOpens(const std::string &geopackage, const std::string &layer);

// Appends the layer's vertices (z = 0) and faces to the empty mesh; false with the fault when the
// file or layer does not open (3) or a feature is no polygon, has a ring of fewer than three
// corners or a number that is not a face index of its own (5).
bool readH2iMeshLayer(const std::string &geopackage, const std::string &layer, Mesh &mesh, LayerFault &fault);

}  // namespace mdal
