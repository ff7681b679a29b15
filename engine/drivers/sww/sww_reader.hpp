// Reading ANUGA SWW results: a triangle mesh on points, its elevation, and the quantities on the
// points, one dataset per time step.
#pragma once

#include <memory>
#include <string>

namespace mdal {

class Mesh;

bool canReadSww(const std::string &file);
std::unique_ptr<Mesh> readSwwMesh(const std::string &file);

}  // namespace mdal
