// The PyMesh instance layout and the hooks through which the dataset-group members join the type.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>

class MeshAdapter;

struct PyMeshObject {
  PyObject_HEAD MeshAdapter *thisptr;  // owned; null before construction and after release
  bool valid;                          // the mesh may be used
  PyObject *path;                      // str or None
  PyObject *mesh_name;                 // str or None
  // Grows whenever MDAL may have dropped the mesh's dataset groups (a geometry import) or the
  // adapter is released, so a DatasetGroup can tell that its handle went stale.
  uint64_t generation;
};

PyTypeObject *pyMeshType();

inline PyMeshObject *asPyMesh(PyObject *object) { return reinterpret_cast<PyMeshObject *>(object); }
inline bool isPyMesh(PyObject *object) { return PyObject_TypeCheck(object, pyMeshType()); }
// The adapter, or null once the mesh was released (or never built).
inline MeshAdapter *usableAdapter(PyMeshObject *mesh) { return mesh->valid ? mesh->thisptr : nullptr; }

// Destroys the adapter (closing the MDAL mesh) if there is one, and bumps `generation`.
void releaseMeshAdapter(PyMeshObject *mesh) noexcept;

// Defined with the dataset-group members (pymesh_datasets.cpp); sentinel-terminated. The PyMesh
// type merges them with its own members in the class's documented order.
extern PyMethodDef pyMeshDatasetMethods[];
extern PyGetSetDef pyMeshDatasetGetSets[];
