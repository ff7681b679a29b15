// Driver: a read-only view of one MDAL driver, by index or by short name.
#include "docstrings.hpp"
#include "module_state.hpp"
#include "support/arguments.hpp"
#include "support/errors.hpp"
#include "support/pickling.hpp"
#include "support/text.hpp"

namespace {

// The cast is unchecked. It holds because CPython's method and getset descriptors verify the type
// of self before they call into this file.
DriverObject *asDriver(PyObject *object) { return reinterpret_cast<DriverObject *>(object); }

// Picks the handle first and allocates afterwards, so a failed conversion leaves no half-built
// object to release. The lookup's result is stored as it is, null included.
PyObject *newDriver(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  if (!refuseKeywords("__cinit__", kwargs)) {
    return nullptr;
  }
  // PyTuple_GET_ITEM below does no bounds check, so the empty tuple has to be turned away here.
  // Arguments after the first are not looked at.
  if (PyTuple_GET_SIZE(args) == 0) {
    PyErr_SetString(PyExc_IndexError, "tuple index out of range");
    return nullptr;
  }
  PyObject *selector = PyTuple_GET_ITEM(args, 0);
  MDAL_DriverH handle = nullptr;
  // Only an exact str selects by name; every other type, a subclass of str included, goes to the
  // integer conversion.
  if (PyUnicode_CheckExact(selector)) {
    const char *name = utf8Text(selector);
    if (name == nullptr) {
      return nullptr;
    }
    handle = MDAL_driverFromName(name);
  } else {
    int index = 0;
    if (!toInt32(selector, index)) {
      return nullptr;
    }
    handle = MDAL_driverFromIndex(index);
  }
  // Allocating through the type passed in, not through g_driverType, gives a Python subclass an
  // instance of its own size and type.
  PyObject *self = type->tp_alloc(type, 0);
  if (self != nullptr) {
    asDriver(self)->thisptr = handle;
  }
  return self;
}

// Frees the object's memory only; the MDAL driver behind thisptr is not released here.
void deallocDriver(PyObject *self) { Py_TYPE(self)->tp_free(self); }

// The MDAL function is a template argument, so each table entry gets its own getter with the
// signature PyGetSetDef wants and the closure pointer stays unused.
template <const char *(*Text)(MDAL_DriverH)>
PyObject *getText(PyObject *self, void *) {
  return decodeUtf8(Text(asDriver(self)->thisptr)).release();
}

template <bool (*Flag)(MDAL_DriverH)>
PyObject *getFlag(PyObject *self, void *) {
  return PyBool_FromLong(Flag(asDriver(self)->thisptr));
}

// Registered with METH_O, so location is the argument itself and not a tuple.
PyObject *writeDatasetCapability(PyObject *self, PyObject *location) {
  int value = 0;
  if (!toInt32(location, value)) {
    return nullptr;
  }
  return PyBool_FromLong(
      MDAL_DR_writeDatasetsCapability(asDriver(self)->thisptr, static_cast<MDAL_DataLocation>(value)));
}

// The null setters make the attributes read-only: assigning to one raises AttributeError. The
// all-null entry ends the table.
PyGetSetDef driverGetSets[] = {
    {"name", getText<MDAL_DR_name>, nullptr, "Driver Short Name", nullptr},
    {"long_name", getText<MDAL_DR_longName>, nullptr, "Driver Long Name", nullptr},
    {"filters", getText<MDAL_DR_filters>, nullptr, docs::kDriverFilters, nullptr},
    {"save_mesh_capability", getFlag<MDAL_DR_saveMeshCapability>, nullptr, docs::kDriverSaveMesh, nullptr},
    {"write_datasets_suffix", getText<MDAL_DR_writeDatasetsSuffix>, nullptr, docs::kDriverDatasetsSuffix, nullptr},
    {"mesh_load_capability", getFlag<MDAL_DR_meshLoadCapability>, nullptr, docs::kDriverMeshLoad, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef driverMethods[] = {
    {"write_dataset_capability", writeDatasetCapability, METH_O, "Driver.write_dataset_capability(self, location)"},
    ZORVANE_PICKLING_REFUSAL_METHODS,
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject g_driverType = staticTypeObject();

}  // namespace

// The address is valid at once, but the type is usable only after readyDriverType() has succeeded.
PyTypeObject *driverType() { return &g_driverType; }

// The slots must be filled before PyType_Ready, which builds the type's dictionary from the method
// and getset tables and inherits what is left empty.
bool readyDriverType() {
  PyTypeObject &type = g_driverType;
  type.tp_name = "zorvane.libzorvanepython.Driver";
  type.tp_basicsize = sizeof(DriverObject);
  type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
  type.tp_doc = "Wrapper for the MDAL Driver.\n\n    Init : \n\n    Driver(index: int)\n    Driver(name : str)\n    ";
  type.tp_new = newDriver;
  type.tp_dealloc = deallocDriver;
  type.tp_methods = driverMethods;
  type.tp_getset = driverGetSets;
  return PyType_Ready(&type) == 0;
}
