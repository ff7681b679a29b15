// Mesh queries, projection, metadata and the list of dataset groups.
#include <cmath>
#include <limits>

#include "api/api_metadata.hpp"
#include "api/api_support.hpp"
#include "core/driver_registry.hpp"
#include "core/status.hpp"
#include "util/text.hpp"

using namespace mdal;
using namespace mdal::api;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The cast is unchecked. The calls in api_mesh_edit.cpp refuse to grow vertices, faces or edges
// past INT_MAX, which keeps those counts in range.
int asInt(size_t count) { return static_cast<int>(count); }

// MDAL's two messages for a bad group index; true when the index is valid.
bool checkGroupIndex(const Mesh &mesh, int index) {
  if (index < 0) {
    recordError(Err_IncompatibleMesh, "Requested index is not valid: " + std::to_string(index));
    return false;
  }
  // Negative values are gone by now, so the cast keeps the number. With 3 groups index 2 passes
  // and 3 is refused; a mesh without groups refuses every index.
  if (static_cast<size_t>(index) >= mesh.groups().size()) {
    recordError(Err_IncompatibleMesh, "Requested index " + std::to_string(index) + " is bigger than datasets count");
    return false;
  }
  return true;
}

}  // namespace

int MDAL_M_vertexCount(MDAL_MeshH mesh) {
  return withMesh(mesh, 0, [](const Mesh &m) { return asInt(m.vertexCount()); });
}

int MDAL_M_edgeCount(MDAL_MeshH mesh) {
  return withMesh(mesh, 0, [](const Mesh &m) { return asInt(m.edgeCount()); });
}

int MDAL_M_faceCount(MDAL_MeshH mesh) {
  return withMesh(mesh, 0, [](const Mesh &m) { return asInt(m.faceCount()); });
}

int MDAL_M_faceVerticesMaximumCount(MDAL_MeshH mesh) {
  // This is a stored figure, not a scan of the faces: MDAL_M_addFaces raises it while checking a
  // batch, so it can exceed the largest face really present.
  return withMesh(mesh, 0, [](const Mesh &m) { return m.faceVerticesMaximumCount; });
}

void MDAL_M_extent(MDAL_MeshH mesh, double *minX, double *maxX, double *minY, double *maxY) {
  // guardedVoid is used instead of withMesh because the output pointers must be checked and filled
  // before the handle is looked at.
  guardedVoid([&] {
    if (!minX || !maxX || !minY || !maxY) {
      recordError(Err_InvalidData, "Passed pointers minX, maxX, minY or maxY are not valid (null)");
      return;
    }
    *minX = *maxX = *minY = *maxY = kNaN;
    // The outputs already hold NaN here, so a null mesh or a failed read never leaves the caller's
    // old numbers standing as an extent.
    const Mesh *m = toMesh(mesh);
    if (m == nullptr) {
      recordInvalidMesh();
      return;
    }
    Extent extent{};
    std::string message;
    // The result goes into a local first, so a read that fails part way cannot put half a box into
    // the caller's variables.
    if (!m->extent(extent, message)) {
      recordError(Err_InvalidData, m->driverName, "Cannot read the vertices of the mesh: " + message);
      return;
    }
    *minX = extent.minX;
    *maxX = extent.maxX;
    *minY = extent.minY;
    *maxY = extent.maxY;
  });
}

const char *MDAL_M_projection(MDAL_MeshH mesh) {
  // The text sits in the per-thread buffer, so the next string-returning call on this thread
  // overwrites it.
  return withMesh(mesh, kEmptyString, [](const Mesh &m) { return sharedString(m.projection); });
}

void MDAL_M_setProjection(MDAL_MeshH mesh, const char *projection) {
  withMesh(mesh, 0, [&](Mesh &m) {
    // This runs only for a non-null mesh, so the error recorded for a null one is not wiped.
    resetStatus();
    // A null projection is accepted and clears the stored one.
    m.projection = projection ? std::string(trim(projection, " \f\n\r\t\v")) : std::string();
    return 0;
  });
}

const char *MDAL_M_driverName(MDAL_MeshH mesh) {
  // A null mesh gives a null pointer here, not the empty string the projection call returns. The
  // result type is spelled out because nullptr alone would deduce std::nullptr_t.
  return withMesh<const char *>(mesh, nullptr, [](const Mesh &m) { return sharedString(m.driverName); });
}

int MDAL_M_metadataCount(MDAL_MeshH mesh) {
  return withMesh(mesh, 0, [](const Mesh &m) { return asInt(m.metadata.size()); });
}

const char *MDAL_M_metadataKey(MDAL_MeshH mesh, int index) {
  return withMesh(mesh, kEmptyString,
                  [&](const Mesh &m) { return metadataKey(m.metadata, index, Err_IncompatibleMesh); });
}

const char *MDAL_M_metadataValue(MDAL_MeshH mesh, int index) {
  return withMesh(mesh, kEmptyString,
                  [&](const Mesh &m) { return metadataValue(m.metadata, index, Err_IncompatibleMesh); });
}

void MDAL_M_setMetadata(MDAL_MeshH mesh, const char *key, const char *val) {
  withMesh(mesh, 0, [&](Mesh &m) {
    setMetadata(m.metadata, key, val);
    return 0;
  });
}

int MDAL_M_datasetGroupCount(MDAL_MeshH mesh) {
  return withMesh(mesh, 0, [](const Mesh &m) { return asInt(m.groups().size()); });
}

MDAL_DatasetGroupH MDAL_M_datasetGroup(MDAL_MeshH mesh, int index) {
  return withMesh<MDAL_DatasetGroupH>(mesh, nullptr, [&](const Mesh &m) -> MDAL_DatasetGroupH {
    if (!checkGroupIndex(m, index)) return nullptr;
    // The handle is borrowed: the mesh keeps ownership of the group.
    return m.groups()[static_cast<size_t>(index)].get();
  });
}

MDAL_DatasetGroupH MDAL_M_addDatasetGroup(MDAL_MeshH mesh, const char *name, MDAL_DataLocation dataLocation,
                                          bool hasScalarData, MDAL_DriverH driver, const char *datasetGroupFile) {
  // A number that is no known location becomes DataInvalidLocation, and the driver's capability
  // check below then decides on it.
  const MDAL_DataLocation location = knownLocation(dataLocation);
  return withMesh<MDAL_DatasetGroupH>(mesh, nullptr, [&](Mesh &m) -> MDAL_DatasetGroupH {
    if (name == nullptr) {
      recordError(Err_InvalidData, "Name is not valid (null)");
      return nullptr;
    }
    if (datasetGroupFile == nullptr) {
      recordError(Err_InvalidData, "Dataset group file is not valid (null)");
      return nullptr;
    }
    const Driver *writer = toDriver(driver);
    if (writer == nullptr) {
      recordInvalidDriver();
      return nullptr;
    }
    // All checks come before the group is built, so a refused call leaves the mesh's group list as
    // it was.
    if (!writer->canWriteDatasets(location)) {
      recordError(Err_MissingDriverCapability, writer->name(), "does not have Write Dataset capability");
      return nullptr;
    }
    auto group = std::make_unique<DatasetGroup>(&m, writer->name(), datasetGroupFile, name, location, hasScalarData);
    // Set this before the hand-over: once moved into addGroup, the local pointer is empty.
    group->inEditMode = true;
    return m.addGroup(std::move(group));
  });
}

void MDAL_M_RemoveDatasetGroup(MDAL_MeshH mesh, int index) {
  withMesh(mesh, 0, [&](Mesh &m) {
    resetStatus();
    // The reset comes first so that the error for a bad index survives the call.
    if (checkGroupIndex(m, index)) m.removeGroup(static_cast<size_t>(index));
    return 0;
  });
}
