// The base class of every format driver. A driver is stateless once constructed: the registry
// holds one instance per driver, and loaders keep their working state on the stack.
#pragma once

#include <memory>
#include <string>

#include "mdal.h"

namespace mdal {

class Mesh;
class DatasetGroup;

enum Capability : unsigned {
  kReadMesh = 1u << 0,
  kSaveMesh = 1u << 1,
  kReadDatasets = 1u << 2,
  kWriteDatasetsOnVertices = 1u << 3,
  kWriteDatasetsOnFaces = 1u << 4,
  kWriteDatasetsOnVolumes = 1u << 5,
  kWriteDatasetsOnEdges = 1u << 6,
};

struct DriverInfo {
  std::string name;
  std::string longName;
  std::string filters;
  unsigned capabilities = 0;
  int faceVerticesMaximumCount = -1;  // -1: no limit declared
  std::string saveMeshSuffix;         // without the dot; "" when none
  std::string writeDatasetsSuffix;
};

class Driver {
 public:
  explicit Driver(DriverInfo info) : info_(std::move(info)) {}
  virtual ~Driver() = default;
  Driver(const Driver &) = delete;
  Driver &operator=(const Driver &) = delete;

  const DriverInfo &info() const { return info_; }
  const std::string &name() const { return info_.name; }
  bool has(Capability capability) const { return (info_.capabilities & capability) != 0; }
  bool canWriteDatasets(MDAL_DataLocation location) const;

  // ---- meshes (drivers with kReadMesh / kSaveMesh) ----

  // Cheap format probe used when the URI names no driver.
  virtual bool canReadMesh(const std::string &file) const;
  // Loads the mesh or returns null after recording a status. The loader resets the status first.
  virtual std::unique_ptr<Mesh> load(const std::string &file, const std::string &meshName) const;
  // The mesh URIs of the file joined by ";;". Default: NAME:"file".
  virtual std::string buildUri(const std::string &file) const;
  // Writes the mesh (and, for PLY, its groups). Records a status on failure (10 when the file
  // cannot be written). Writers replace the target atomically (util/atomic_file.hpp).
  virtual void save(const std::string &file, const std::string &meshName, const Mesh &mesh) const;

  // ---- datasets (drivers with kReadDatasets / kWriteDatasets*) ----

  // Cheap probe used by MDAL_M_LoadDatasets.
  virtual bool canReadDatasets(const std::string &file) const;
  // Appends the file's groups to the mesh; resets the status first, records its own errors.
  virtual void loadDatasets(const std::string &file, Mesh &mesh) const;
  // Whether loadDatasets reads the mesh's vertices or faces, not only their counts: a mesh whose
  // geometry stays in its file (core/geometry_source.hpp) is then brought into memory first.
  virtual bool datasetsReadGeometry() const { return true; }
  // Writes the group to group.uri (MDAL's "persist"). Returns false on failure.
  virtual bool persist(DatasetGroup &group) const;

 private:
  DriverInfo info_;
};

}  // namespace mdal
