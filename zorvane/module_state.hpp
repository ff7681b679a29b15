// Process-wide state of the extension module: the module object, lookups in its namespace, and
// the type objects and instance layouts of the classes other files need to know.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "mdal.h"
#include "support/owned_ref.hpp"

// The module object, borrowed; null until the module's initialisation has begun.
PyObject *moduleObject();
void setModuleObject(PyObject *module);

// A new reference to the module attribute `name` (such as "npy", "last_status", "drivers",
// "MDAL_Status", "MDAL_DataLocation", "Path"); null with an exception when it is missing.
OwnedRef moduleAttribute(const char *name);
// Calls the module attribute `name` with the given arguments (a tuple, or null for none).
OwnedRef callModuleAttribute(const char *name, PyObject *args = nullptr);

struct DriverObject {
  PyObject_HEAD MDAL_DriverH thisptr;  // owned by MDAL's driver registry, never released here
};

struct DatasourceObject {
  PyObject_HEAD PyObject *uri;  // str
  PyObject *driver_name;        // str
};

PyTypeObject *driverType();
PyTypeObject *datasourceType();
// pyMeshType() is declared in pymesh.hpp, datasetGroupType() in dataset_group.hpp.

// A zeroed type object with the one reference a statically allocated type keeps for ever; the
// ready functions fill in the slots.
inline PyTypeObject staticTypeObject() {
  PyTypeObject type{};
  Py_SET_REFCNT(reinterpret_cast<PyObject *>(&type), 1);
  return type;
}

// Make each type ready; called by the module initialisation in this order.
bool readyDriverType();
bool readyDatasourceType();
bool readyPyMeshType();
