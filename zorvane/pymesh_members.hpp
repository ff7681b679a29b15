// The member tables of the PyMesh type, one per file of the class; pymesh.cpp merges them (and
// the dataset-group members) into the type in the class's documented order.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

extern PyGetSetDef pyMeshGeometryGetSets[];  // counts, projection, extent, driver_name, arrays
extern PyGetSetDef pyMeshUriGetSets[];       // uri
extern PyGetSetDef pyMeshMetadataGetSets[];  // metadata
extern PyMethodDef pyMeshMetadataMethods[];  // get_metadata, add_metadata
extern PyMethodDef pyMeshInfoMethods[];      // info

// Equality by geometry arrays (pymesh_uri.cpp).
PyObject *pyMeshRichCompare(PyObject *self, PyObject *other, int op);
// The `uri` setter, also used by the constructor.
int setPyMeshUri(PyObject *self, PyObject *value, void *closure);
