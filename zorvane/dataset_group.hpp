// The DatasetGroup class: one MDAL dataset group of a mesh, its DatasetAdapter, and the PyMesh it
// came from.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <memory>

#include "dataset_adapter.hpp"
#include "mdal.h"
#include "support/engine_log.hpp"

struct DatasetGroupObject {
  PyObject_HEAD MDAL_DatasetGroupH thisptr;  // owned by MDAL through its mesh; null when detached
  std::unique_ptr<DatasetAdapter> thisdata;  // null when detached
  PyObject *mesh;                            // the writable `mesh` attribute: a PyMesh or None
  // The PyMesh whose MDAL mesh owns `thisptr`, held for the group's whole life whatever is
  // assigned to `mesh`, and that mesh's generation when the group was made: once the mesh is
  // released or its groups may have been dropped, the handle is stale and is never used again.
  PyObject *owner;
  uint64_t generation;
};

PyTypeObject *datasetGroupType();
// Readies the type; the module initialisation calls it after readyPyMeshType().
bool readyDatasetGroupType();

inline DatasetGroupObject *asDatasetGroup(PyObject *object) { return reinterpret_cast<DatasetGroupObject *>(object); }

// A new group handed out by `mesh` (a PyMesh) over `handle`, built as a detached group that then
// receives the handle, its adapter and the mesh. Null with an exception on failure.
PyObject *newDatasetGroup(PyObject *mesh, MDAL_DatasetGroupH handle);

// The group's handle in `handle` when it may be given to MDAL: a null one (a detached group, or an
// index MDAL had no group for) always may, a live one while its mesh is open and has not dropped
// its groups since. Otherwise false with the one ValueError every member raises.
bool usableGroupHandle(DatasetGroupObject *group, MDAL_DatasetGroupH &handle);
// The same test, answering the adapter to use; a detached group has none (the same ValueError).
DatasetAdapter *usableGroupAdapter(DatasetGroupObject *group);

// The group's URI, for the notes of the exceptions its members raise (none for a stale group).
EngineCall::Subject groupSubject(PyObject *group);

// The members defined in the split-off files, sentinel-terminated; joined by the type.
extern PyMethodDef datasetGroupMetadataMethods[];
extern PyMethodDef datasetGroupDataMethods[];
extern PyMethodDef datasetGroupSeriesMethods[];
extern PyGetSetDef datasetGroupSeriesGetSets[];
// The `metadata` property, placed by the type among its properties.
PyObject *getGroupMetadata(PyObject *self, void *closure);
int setGroupMetadata(PyObject *self, PyObject *value, void *closure);
