// MeshAdapter: the native object behind a PyMesh. It owns the MDAL mesh handle and the cached
// geometry arrays, and it is the only place on the mesh side that calls MDAL's mesh functions.
// It never raises for MDAL failures: it reports through MDAL's status or a bool/int result.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <memory>

#include "mdal.h"
#include "support/metadata.hpp"
#include "support/owned_ref.hpp"

class MeshAdapter {
 public:
  // A new empty mesh for `driver` (MDAL_CreateMesh), or a mesh loaded from `uri`
  // (MDAL_LoadMesh). Null with a Python exception only when NumPy's C API cannot be imported;
  // otherwise an adapter whose handle may be null, MDAL's status telling why.
  static std::unique_ptr<MeshAdapter> create(MDAL_DriverH driver);
  static std::unique_ptr<MeshAdapter> load(const char *uri);

  MeshAdapter(const MeshAdapter &) = delete;
  MeshAdapter &operator=(const MeshAdapter &) = delete;
  ~MeshAdapter();

  MDAL_MeshH handle() const { return mesh_handle; }

  // Queries: MDAL's answers, or 0 / null without a handle. None touches MDAL's status.
  int vertexCount() const;
  int faceCount() const;
  int edgeCount() const;
  int largestFace() const;
  int groupCount() const;
  MDAL_DatasetGroupH group(int index) const;
  const char *driverName() const;
  const char *projection() const;
  void extent(double &minX, double &maxX, double &minY, double &maxY) const;
  // A dict of bytes to bytes; without a handle the one-element placeholder array.
  OwnedRef metadata() const;

  // Changes: MDAL's last status after the change, or -1 with a Python exception set when an
  // entry cannot be encoded (nothing of that entry reaches MDAL).
  int setProjection(const char *projection);
  int setMetadata(const EncodedMetadata &entries);
  // True when MDAL's status is 0 after MDAL_SaveMesh.
  bool save(const char *uri, const char *driverName);
  bool save(const char *uri);
  // True when MDAL's status is 0 after MDAL_M_LoadDatasets (the file's groups are appended).
  bool loadDatasets(const char *path);
  // Status is neither reset nor read.
  MDAL_DatasetGroupH addGroup(const char *name, int location, bool hasScalar, const char *file);
  MDAL_DatasetGroupH addGroup(const char *name, int location, bool hasScalar, const char *file, MDAL_DriverH driver);

  // Geometry export: the cached array (borrowed), built on first use; null with an exception.
  PyObject *vertices();
  PyObject *faces();
  PyObject *edges();
  // Geometry import: the array becomes the cached one, then its rows are added to the MDAL mesh.
  // False when refused; a Python exception is set when the array's layout was unsafe to read,
  // otherwise MDAL's status says why.
  bool setVertices(PyObject *array);
  bool setFaces(PyObject *array, int totalIndices);
  bool setEdges(PyObject *array);

 private:
  MeshAdapter() = default;

  OwnedRef vertex_cache;
  OwnedRef face_cache;
  OwnedRef edge_cache;
  MDAL_MeshH mesh_handle = nullptr;
};
