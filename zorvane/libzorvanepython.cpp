// The extension module zorvane.libzorvanepython: initialisation, the four module functions and
// the two enumerations mirrored from MDAL.
#include <utility>

#include "dataset_group.hpp"
#include "module_state.hpp"
#include "numpy_api.hpp"
#include "pymesh.hpp"
#include "support/engine_log.hpp"
#include "support/errors.hpp"
#include "support/owned_ref.hpp"
#include "support/text.hpp"

namespace {

// bindFunctions() hands this name to each function as its __module__.
constexpr const char *kModuleName = "zorvane.libzorvanepython";

// Passed as the documentation field of moduleDefinition, so it becomes the module's __doc__.
constexpr const char *kLicence =
    "zorvane.libzorvanepython: Python access to MDAL meshes and dataset groups.\n\n"
    "Copyright (c) the zorvane developers. Released under the MIT License: permission is hereby\n"
    "granted, free of charge, to any person obtaining a copy of this software, to deal in it without\n"
    "restriction, provided the copyright notice and this permission notice are kept. The software is\n"
    "provided \"as is\", without warranty of any kind.";

PyObject *versionString(PyObject *, PyObject *) { return decodeUtf8(MDAL_Version()).release(); }

// Turns MDAL's number into an enum member by calling the module's own MDAL_Status with it: status
// 2 comes back as MDAL_Status.Err_FileNotFound. A number that is not in the enumeration makes the
// call raise ValueError. The status is read but not reset, so asking twice gives the same answer
// unless MDAL was used in between.
PyObject *lastStatus(PyObject *, PyObject *) {
  OwnedRef args = OwnedRef::steal(Py_BuildValue("(i)", static_cast<int>(MDAL_LastStatus())));
  return args ? callModuleAttribute("MDAL_Status", args.get()).release() : nullptr;
}

PyObject *driverCount(PyObject *, PyObject *) { return PyLong_FromLong(MDAL_driverCount()); }

// Goes through the module's driver_count attribute and then builds one Driver per index from 0 to
// n - 1. A count of 0 gives an empty list, and a failure on any index drops the partly filled
// list.
PyObject *listDrivers(PyObject *, PyObject *) {
  OwnedRef count = callModuleAttribute("driver_count");
  if (!count) {
    return nullptr;
  }
  // PyLong_AsLong returns -1 both for the value -1 and for an error, so only the pending exception
  // tells them apart.
  const long n = PyLong_AsLong(count.get());
  if (n == -1 && PyErr_Occurred()) {
    return nullptr;
  }
  OwnedRef list = OwnedRef::steal(PyList_New(0));
  if (!list) {
    return nullptr;
  }
  // The int argument leads newDriver() to its lookup by index. PyList_Append takes its own
  // reference, so the one held by driver may end with each pass.
  for (long i = 0; i < n; ++i) {
    OwnedRef index = OwnedRef::steal(PyLong_FromLong(i));
    OwnedRef driver =
        index ? OwnedRef::steal(PyObject_CallOneArg(reinterpret_cast<PyObject *>(driverType()), index.get()))
              : OwnedRef();
    if (!driver || PyList_Append(list.get(), driver.get()) < 0) {
      return nullptr;
    }
  }
  return list.release();
}

// CPython keeps pointers to these entries in the function objects, so the table must outlive them.
// It has no null entry at the end because bindFunctions() walks it with a range-for; adding one
// would make that loop bind a null name.
PyMethodDef moduleFunctions[] = {
    {"version_string", versionString, METH_NOARGS, "version_string()\nReturns MDAL version"},
    {"last_status", lastStatus, METH_NOARGS, "last_status()\nReturns last status message"},
    {"driver_count", driverCount, METH_NOARGS, "driver_count()\nReturns count of registed MDAL drivers"},
    {"drivers", listDrivers, METH_NOARGS, "drivers()\nReturns the list of Drivers"},
};

// Binds `object` (a new reference) in the module; false when it is null or cannot be bound.
bool bind(PyObject *module, const char *name, OwnedRef object) {
  // PyModule_AddObjectRef does not steal the reference: the module takes its own, and the one in
  // object is dropped on return, whether or not the binding worked.
  return object && PyModule_AddObjectRef(module, name, object.get()) == 0;
}

// Each class is made ready before it is bound, and the first failure stops the loop with that
// step's exception still set.
bool readyAndBindClasses(PyObject *module) {
  struct Class {
    const char *name;
    bool (*ready)();
    PyTypeObject *(*type)();
  };
  const Class classes[] = {{"Driver", readyDriverType, driverType},
                           {"Datasource", readyDatasourceType, datasourceType},
                           {"PyMesh", readyPyMeshType, pyMeshType},
                           {"DatasetGroup", readyDatasetGroupType, datasetGroupType}};
  for (const Class &cls : classes) {
    if (!cls.ready() || !bind(module, cls.name, OwnedRef::borrow(reinterpret_cast<PyObject *>(cls.type())))) {
      return false;
    }
  }
  return true;
}

// The mesh side and the dataset side each hold their own access to NumPy's C API, so both have to
// be imported before either creates arrays.
bool importNumpy(PyObject *module) {
  if (!bind(module, "npy", OwnedRef::steal(PyImport_ImportModule("numpy")))) {
    return false;
  }
  if (meshNumpy().import_numpy_api() < 0 || datasetNumpy().import_numpy_api() < 0) {
    // Ordinary errors become one ImportError. KeyboardInterrupt and SystemExit do not derive from
    // Exception, so they pass through unchanged.
    if (PyErr_ExceptionMatches(PyExc_Exception)) {
      raiseReplacing(PyExc_ImportError, "numpy.core.multiarray failed to import");
    }
    return false;
  }
  return true;
}

bool importHelpers(PyObject *module) {
  OwnedRef typing = OwnedRef::steal(PyImport_ImportModule("typing"));
  // The second import is skipped when the first failed, so no Python call runs with an exception
  // pending and the first error is the one reported.
  OwnedRef pathlib = typing ? OwnedRef::steal(PyImport_ImportModule("pathlib")) : OwnedRef();
  if (!pathlib || !bind(module, "typing", OwnedRef::borrow(typing.get()))) {
    return false;
  }
  return bind(module, "Union", OwnedRef::steal(PyObject_GetAttrString(typing.get(), "Union"))) &&
         bind(module, "Path", OwnedRef::steal(PyObject_GetAttrString(pathlib.get(), "Path")));
}

// The functions are created with a null self, which works because the handlers ignore their first
// parameter.
bool bindFunctions(PyObject *module) {
  OwnedRef moduleName = OwnedRef::steal(PyUnicode_FromString(kModuleName));
  if (!moduleName) {
    return false;
  }
  // The loop variable must be a reference: PyCFunction_NewEx stores the address it is given, and
  // the address of a by-value copy would dangle after the pass.
  for (PyMethodDef &function : moduleFunctions) {
    if (!bind(module, function.ml_name, OwnedRef::steal(PyCFunction_NewEx(&function, nullptr, moduleName.get())))) {
      return false;
    }
  }
  return true;
}

struct Member {
  const char *name;
  int value;
};

// enum.IntEnum(name, OrderedDict(members)), bound with each member under its own name too.
bool createEnumeration(PyObject *module, const char *name, std::initializer_list<Member> members) {
  // Each step runs only if the one before it gave an object, so the single test of pairs covers
  // all of them and leaves the first exception in place.
  OwnedRef collections = OwnedRef::steal(PyImport_ImportModule("collections"));
  OwnedRef orderedDict =
      collections ? OwnedRef::steal(PyObject_GetAttrString(collections.get(), "OrderedDict")) : OwnedRef();
  OwnedRef enumModule = orderedDict ? OwnedRef::steal(PyImport_ImportModule("enum")) : OwnedRef();
  OwnedRef intEnum = enumModule ? OwnedRef::steal(PyObject_GetAttrString(enumModule.get(), "IntEnum")) : OwnedRef();
  OwnedRef pairs = intEnum ? OwnedRef::steal(PyList_New(0)) : OwnedRef();
  if (!pairs) {
    return false;
  }
  // Builds the list of (name, value) tuples, such as ("DataOnVertices", 1), that OrderedDict
  // accepts; the members keep the order in which they are listed.
  for (const Member &member : members) {
    OwnedRef pair = OwnedRef::steal(Py_BuildValue("(si)", member.name, member.value));
    if (!pair || PyList_Append(pairs.get(), pair.get()) < 0) {
      return false;
    }
  }
  OwnedRef mapping = OwnedRef::steal(PyObject_CallOneArg(orderedDict.get(), pairs.get()));
  OwnedRef enumName = mapping ? OwnedRef::steal(PyUnicode_FromString(name)) : OwnedRef();
  // The trailing nullptr ends the variable argument list and is not an argument to IntEnum.
  OwnedRef enumeration =
      enumName ? OwnedRef::steal(PyObject_CallFunctionObjArgs(intEnum.get(), enumName.get(), mapping.get(), nullptr))
               : OwnedRef();
  if (!bind(module, name, OwnedRef::borrow(enumeration.get()))) {
    return false;
  }
  // Makes DataOnFaces in the module the same object as MDAL_DataLocation.DataOnFaces. Member names
  // share the module's namespace, so they must differ between the enumerations too, or the later
  // one replaces the earlier.
  for (const Member &member : members) {
    if (!bind(module, member.name, OwnedRef::steal(PyObject_GetAttrString(enumeration.get(), member.name)))) {
      return false;
    }
  }
  return true;
}

// The numbers are literals, not taken from mdal.h, and must agree with it: last_status() looks a
// member up by the integer that MDAL returns. Two members with the same number would become
// aliases of one.
bool createEnumerations(PyObject *module) {
  return createEnumeration(module, "MDAL_DataLocation",
                           {{"DataInvalidLocation", 0},
                            {"DataOnVertices", 1},
                            {"DataOnFaces", 2},
                            {"DataOnVolumes", 3},
                            {"DataOnEdges", 4}}) &&
         createEnumeration(module, "MDAL_Status",
                           {{"No_Err", 0},
                            {"Err_NotEnoughMemory", 1},
                            {"Err_FileNotFound", 2},
                            {"Err_UnknownFormat", 3},
                            {"Err_IncompatibleMesh", 4},
                            {"Err_InvalidData", 5},
                            {"Err_IncompatibleDataset", 6},
                            {"Err_IncompatibleDatasetGroup", 7},
                            {"Err_MissingDriver", 8},
                            {"Err_MissingDriverCapability", 9},
                            {"Err_FailToWriteToDisk", 10},
                            {"Err_UnsupportedElement", 11},
                            {"Warn_InvalidElements", 12},
                            {"Warn_ElementWithInvalidNode", 13},
                            {"Warn_ElementNotUnique", 14},
                            {"Warn_NodeNotUnique", 15},
                            {"Warn_MultipleMeshesInFile", 16}});
}

// Registers the module object first and takes it back if a later step fails, so no pointer stays
// behind to a module that was not initialised. The engine logger is installed only once everything
// else has worked.
int executeModule(PyObject *module) {
  setModuleObject(module);
  const bool initialised = guarded<bool>(false, [&] {
    return readyAndBindClasses(module) && importNumpy(module) && importHelpers(module) && bindFunctions(module) &&
           createEnumerations(module);
  });
  if (initialised) {
    installEngineLogger();
    return 0;
  }
  // An exec function that returns -1 without an exception makes Python raise a SystemError, so a
  // failure that set none gets an ImportError here.
  if (!PyErr_Occurred()) {
    PyErr_SetString(PyExc_ImportError, "init zorvane.libzorvanepython");
  }
  setModuleObject(nullptr);
  return -1;
}

// Multi-phase initialisation: the import system creates the module and then calls executeModule
// through this slot. The zero entry ends the list.
PyModuleDef_Slot moduleSlots[] = {
    {Py_mod_exec, reinterpret_cast<void *>(executeModule)},
    {0, nullptr},
};

// Empty because bindFunctions() adds the functions during execution.
PyMethodDef noMethods[] = {{nullptr, nullptr, 0, nullptr}};

// The 0 after the documentation is the size of the per-module state. Multi-phase initialisation
// does not accept a negative one, and the module pointer is kept through setModuleObject()
// instead.
PyModuleDef moduleDefinition = {
    PyModuleDef_HEAD_INIT, "libzorvanepython", kLicence, 0, noMethods, moduleSlots, nullptr, nullptr, nullptr,
};

}  // namespace

// Returns the definition, not a finished module; the work happens later in executeModule().
PyMODINIT_FUNC PyInit_libzorvanepython() { return PyModuleDef_Init(&moduleDefinition); }
