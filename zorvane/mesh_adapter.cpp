// MeshAdapter construction, queries and changes. The geometry conversions live in
// mesh_adapter_export.cpp and mesh_adapter_import.cpp.
#include "mesh_adapter.hpp"

#include <string>
#include <utility>
#include <vector>

#include "numpy_api.hpp"
#include "support/metadata.hpp"

namespace {
// Message sent with Err_IncompatibleMesh when a setter is called on an adapter without a handle.
constexpr const char *kNoMesh = "Invalid Mesh (null)";
}  // namespace

std::unique_ptr<MeshAdapter> MeshAdapter::create(MDAL_DriverH driver) {
  // The constructor is private, so std::make_unique cannot reach it. NumPy is imported before MDAL
  // is asked for a mesh, so a failed import leaves no handle to close.
  std::unique_ptr<MeshAdapter> adapter(new MeshAdapter());
  if (meshNumpy().import_numpy_api() < 0) {
    return nullptr;
  }
  // The constructor reset the status before Python code ran (argument checks, the driver list);
  // resetting again here keeps another thread's calls of that time out of what it reads.
  MDAL_ResetStatus();
  adapter->mesh_handle = MDAL_CreateMesh(driver);
  return adapter;
}

std::unique_ptr<MeshAdapter> MeshAdapter::load(const char *uri) {
  std::unique_ptr<MeshAdapter> adapter(new MeshAdapter());
  if (meshNumpy().import_numpy_api() < 0) {
    return nullptr;
  }
  MDAL_ResetStatus();  // as in create(): nothing but this load may reach the status read after it
  adapter->mesh_handle = MDAL_LoadMesh(uri);
  return adapter;
}

// The explicit resets let go of the arrays before the mesh is closed; left to the member
// destructors, that would happen after this body. Dropping these references requires the GIL.
MeshAdapter::~MeshAdapter() {
  vertex_cache.reset();
  face_cache.reset();
  edge_cache.reset();
  if (mesh_handle != nullptr) {
    MDAL_CloseMesh(mesh_handle);
  }
}

// The exports size their arrays by these counts, so the 0 for a missing handle gives arrays
// without rows.
int MeshAdapter::vertexCount() const { return mesh_handle != nullptr ? MDAL_M_vertexCount(mesh_handle) : 0; }
int MeshAdapter::faceCount() const { return mesh_handle != nullptr ? MDAL_M_faceCount(mesh_handle) : 0; }
int MeshAdapter::edgeCount() const { return mesh_handle != nullptr ? MDAL_M_edgeCount(mesh_handle) : 0; }
int MeshAdapter::largestFace() const {
  return mesh_handle != nullptr ? MDAL_M_faceVerticesMaximumCount(mesh_handle) : 0;
}
int MeshAdapter::groupCount() const { return mesh_handle != nullptr ? MDAL_M_datasetGroupCount(mesh_handle) : 0; }

MDAL_DatasetGroupH MeshAdapter::group(int index) const {
  return mesh_handle != nullptr ? MDAL_M_datasetGroup(mesh_handle, index) : nullptr;
}

const char *MeshAdapter::driverName() const {
  return mesh_handle != nullptr ? MDAL_M_driverName(mesh_handle) : nullptr;
}
const char *MeshAdapter::projection() const {
  return mesh_handle != nullptr ? MDAL_M_projection(mesh_handle) : nullptr;
}

// Without a handle the four outputs are left untouched, so the caller must initialise them.
void MeshAdapter::extent(double &minX, double &maxX, double &minY, double &maxY) const {
  if (mesh_handle != nullptr) {
    MDAL_M_extent(mesh_handle, &minX, &maxX, &minY, &maxY);
  }
}

OwnedRef MeshAdapter::metadata() const {
  if (mesh_handle == nullptr) {
    return meshNumpy().newPlaceholder();
  }
  // The lambdas capture this local copy of the handle by value, and so do not need the adapter
  // itself.
  MDAL_MeshH mesh = mesh_handle;
  return metadataDict(
      MDAL_M_metadataCount(mesh), [mesh](int i) { return MDAL_M_metadataKey(mesh, i); },
      [mesh](int i) { return MDAL_M_metadataValue(mesh, i); });
}

// Resetting first ties the returned status to this change, not to an earlier call.
int MeshAdapter::setProjection(const char *projection) {
  MDAL_ResetStatus();
  if (mesh_handle != nullptr) {
    MDAL_M_setProjection(mesh_handle, projection);
  } else {
    MDAL_SetStatus(MDAL_LogLevel::Error, MDAL_Status::Err_IncompatibleMesh, kNoMesh);
  }
  return MDAL_LastStatus();
}

// The entries arrive already encoded, and PyBytes_AS_STRING checks no types, so both halves of
// each pair must be bytes objects. An empty list returns the freshly reset status, 0.
int MeshAdapter::setMetadata(const EncodedMetadata &entries) {
  MDAL_ResetStatus();
  if (mesh_handle == nullptr) {
    MDAL_SetStatus(MDAL_LogLevel::Error, MDAL_Status::Err_IncompatibleMesh, kNoMesh);
    return MDAL_LastStatus();
  }
  for (const auto &[key, value] : entries) {
    MDAL_M_setMetadata(mesh_handle, PyBytes_AS_STRING(key.get()), PyBytes_AS_STRING(value.get()));
  }
  return MDAL_LastStatus();
}

// The uri goes out as a Debug message with status None, before the save, so it does not affect the
// status that decides the result. That result is strict: a warning such as Warn_InvalidElements
// (12) also gives false.
bool MeshAdapter::save(const char *uri, const char *driverName) {
  MDAL_ResetStatus();
  MDAL_SetStatus(MDAL_LogLevel::Debug, MDAL_Status::None, uri);
  MDAL_SaveMesh(mesh_handle, uri, driverName);
  return MDAL_LastStatus() == MDAL_Status::None;
}

bool MeshAdapter::save(const char *uri) {
  const char *ownDriver = mesh_handle != nullptr ? MDAL_M_driverName(mesh_handle) : nullptr;
  // The name is copied so that it no longer depends on MDAL's own buffer while save() makes
  // further MDAL calls. A missing name is passed on as null, not as an empty string.
  std::string driverName = ownDriver != nullptr ? ownDriver : "";
  return save(uri, ownDriver != nullptr ? driverName.c_str() : nullptr);
}

bool MeshAdapter::loadDatasets(const char *path) {
  MDAL_ResetStatus();
  MDAL_M_LoadDatasets(mesh_handle, path);
  return MDAL_LastStatus() == MDAL_Status::None;
}

// Finds the mesh's own driver again by its name and passes it to the overload below.
MDAL_DatasetGroupH MeshAdapter::addGroup(const char *name, int location, bool hasScalar, const char *file) {
  MDAL_DriverH driver = MDAL_driverFromName(MDAL_M_driverName(mesh_handle));
  return addGroup(name, location, hasScalar, file, driver);
}

MDAL_DatasetGroupH MeshAdapter::addGroup(const char *name, int location, bool hasScalar, const char *file,
                                         MDAL_DriverH driver) {
  return MDAL_M_addDatasetGroup(mesh_handle, name, static_cast<MDAL_DataLocation>(location), hasScalar, driver, file);
}
