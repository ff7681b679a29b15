// Turning what the body reader collected into the mesh's metadata and dataset groups.
#pragma once

#include <vector>

#include "core/mesh.hpp"
#include "drivers/ply/ply_body.hpp"
#include "drivers/ply/ply_header.hpp"

namespace mdal::ply {

// Projection from the `crs` comment, the other comments as metadata, then `format`.
void applyComments(const Header &header, Mesh &mesh);

// Bed Elevation, then the groups of vertex, face and edge properties in header order.
void addPropertyGroups(const Header &header, BodySink &sink, Mesh &mesh);

}  // namespace mdal::ply
