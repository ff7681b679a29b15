#include "core/driver.hpp"

#include "core/mesh.hpp"
#include "core/status.hpp"
#include "util/uri.hpp"

namespace mdal {

bool Driver::canWriteDatasets(MDAL_DataLocation location) const {
  switch (location) {
    case DataOnVertices: return has(kWriteDatasetsOnVertices);
    case DataOnFaces: return has(kWriteDatasetsOnFaces);
    case DataOnVolumes: return has(kWriteDatasetsOnVolumes);
    case DataOnEdges: return has(kWriteDatasetsOnEdges);
    default: return false;
  }
}

// The defaults serve drivers without the capability: they accept nothing, load nothing and
// write nothing, recording a status where a caller could otherwise mistake silence for success.

bool Driver::canReadMesh(const std::string &) const { return false; }

std::unique_ptr<Mesh> Driver::load(const std::string &, const std::string &) const { return nullptr; }

std::string Driver::buildUri(const std::string &file) const { return buildMeshUri(name(), file); }

void Driver::save(const std::string &, const std::string &, const Mesh &) const {
  recordError(Err_MissingDriverCapability, "Driver " + name() + " does not have SaveMesh capability");
}

bool Driver::canReadDatasets(const std::string &) const { return false; }

void Driver::loadDatasets(const std::string &, Mesh &) const {
  recordError(Err_MissingDriverCapability, name(), "does not have Read Dataset capability");
}

bool Driver::persist(DatasetGroup &) const { return false; }

}  // namespace mdal
