// The geometry of a SELAFIN mesh, left in the file: the connectivity (IKLE) and the X and Y
// records are decoded a window at a time when the C API iterators ask for them, so loading a mesh
// costs one pass over the connectivity to check it and no array of its size.
#pragma once

#include <memory>

#include "core/geometry_source.hpp"
#include "drivers/selafin/selafin_file.hpp"

namespace mdal::selafin {

// Checks every vertex number of the connectivity lies in 1..NPOIN, reading it in pieces; throws
// SelafinFault naming the first element that does not.
void checkConnectivity(const SelafinFile &file);

// The geometry source of a mesh read from `file` (whose connectivity was checked).
std::unique_ptr<const GeometrySource> geometrySource(std::shared_ptr<const SelafinFile> file);

}  // namespace mdal::selafin
