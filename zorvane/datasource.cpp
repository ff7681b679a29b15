// Datasource: a path, the MDAL driver chosen for it, its mesh listing, loading and new meshes.
#include "module_state.hpp"
#include "pymesh.hpp"
#include "support/arguments.hpp"
#include "support/engine_log.hpp"
#include "support/errors.hpp"
#include "support/pickling.hpp"
#include "support/text.hpp"

namespace {

DatasourceObject *asDatasource(PyObject *object) { return reinterpret_cast<DatasourceObject *>(object); }

// False for None and for an object that is not a str, so callers may pass an optional argument
// unchecked.
bool isNonEmptyStr(PyObject *value) { return PyUnicode_Check(value) && PyUnicode_GET_LENGTH(value) > 0; }

// The driver named before the first ":" of the first mesh MDAL lists in an existing file.
// Answers null without an exception when there is none; failures of kind Exception are discarded.
OwnedRef driverOfExistingFile(PyObject *self) {
  // Read as a Python attribute, so a subclass that overrides meshes is honoured. The uri field
  // must already be set, since the listing is made from it.
  OwnedRef meshes = OwnedRef::steal(PyObject_GetAttrString(self, "meshes"));
  OwnedRef driver;
  if (meshes) {
    const Py_ssize_t count = PyObject_Length(meshes.get());
    if (count > 0) {
      OwnedRef first = OwnedRef::steal(PySequence_GetItem(meshes.get(), 0));
      // A listed name such as 2DM:"a.2dm" splits into 2DM and "a.2dm", and the first piece is the
      // driver.
      OwnedRef pieces = first ? OwnedRef::steal(PyObject_CallMethod(first.get(), "split", "s", ":")) : OwnedRef();
      driver = pieces ? OwnedRef::steal(PySequence_GetItem(pieces.get(), 0)) : OwnedRef();
    }
  }
  // An exception that is not of kind Exception, such as KeyboardInterrupt, stays pending here, and
  // chooseDriver tests for it.
  if (clearOrdinaryException()) {
    driver.reset();
  }
  return driver;
}

// The name of the first driver whose filters contain the path's suffix.
OwnedRef driverForSuffix(PyObject *path) {
  OwnedRef suffix = OwnedRef::steal(PyObject_GetAttrString(path, "suffix"));
  OwnedRef list = suffix ? callModuleAttribute("drivers") : OwnedRef();
  OwnedRef iterator = list ? OwnedRef::steal(PyObject_GetIter(list.get())) : OwnedRef();
  if (!iterator) {
    return {};
  }
  // The first match wins, so where two drivers list the same suffix, their order in drivers()
  // decides.
  while (OwnedRef driver = OwnedRef::steal(PyIter_Next(iterator.get()))) {
    OwnedRef filters = OwnedRef::steal(PyObject_GetAttrString(driver.get(), "filters"));
    // -1 stands both for a filters lookup that failed and for a membership test that raised;
    // either way the exception is already set.
    const int matches = filters ? PySequence_Contains(filters.get(), suffix.get()) : -1;
    if (matches < 0) {
      return {};
    }
    if (matches) {
      return OwnedRef::steal(PyObject_GetAttrString(driver.get(), "name"));
    }
  }
  // PyIter_Next answers null at the end of the list and on an error alike. Only a plain end
  // becomes the ValueError; an error raised by the iterator is kept.
  if (!PyErr_Occurred()) {
    PyErr_SetString(PyExc_ValueError, "Cannot Create Mesh");
  }
  return {};
}

// Picks the driver name in a fixed order: the requested one if it is a non-empty str, then the one
// MDAL reports for an existing file, then the one matching the suffix. Null always comes with an
// exception set.
OwnedRef chooseDriver(PyObject *self, PyObject *uri, PyObject *requested) {
  // Built before the requested name is looked at, so a uri that Path rejects fails even when a
  // driver is named.
  OwnedRef pathArguments = OwnedRef::steal(PyTuple_Pack(1, uri));
  OwnedRef path = pathArguments ? callModuleAttribute("Path", pathArguments.get()) : OwnedRef();
  if (!path) {
    return {};
  }
  if (requested != Py_None && isNonEmptyStr(requested)) {
    return OwnedRef::borrow(requested);
  }
  OwnedRef isFile = OwnedRef::steal(PyObject_CallMethod(path.get(), "is_file", nullptr));
  const int existing = isFile ? PyObject_IsTrue(isFile.get()) : -1;
  if (existing < 0) {
    return {};
  }
  if (existing) {
    OwnedRef driver = driverOfExistingFile(self);
    // Null without an exception means the file told nothing, and the suffix is tried. Null with
    // one pending has to leave at once, before more Python code runs.
    if (driver || PyErr_Occurred()) {
      return driver;
    }
  }
  return driverForSuffix(path.get());
}

PyObject *newDatasource(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *const names[] = {"uri", "driver_name"};
  PyObject *values[2] = {nullptr, Py_None};
  if (!bindArguments("__cinit__", args, kwargs, names, 1, values) || !checkStrArgument(values[1], "driver_name")) {
    return nullptr;
  }
  // Allocated through the type that was called, so an instance of a subclass gets its own size.
  OwnedRef self = OwnedRef::steal(type->tp_alloc(type, 0));
  if (!self) {
    return nullptr;
  }
  DatasourceObject *source = asDatasource(self.get());
  // Both fields hold None before the first step that can fail, so an early return destroys a
  // complete object, and Python code reached through meshes never meets a null field.
  source->uri = Py_NewRef(Py_None);
  source->driver_name = Py_NewRef(Py_None);
  OwnedRef uriText = OwnedRef::steal(PyObject_Str(values[0]));
  if (!uriText) {
    return nullptr;
  }
  // Stored before the driver is chosen: for an existing file chooseDriver reads self.meshes, which
  // lists this uri.
  replaceField(source->uri, std::move(uriText));
  OwnedRef driver = chooseDriver(self.get(), values[0], values[1]);
  if (!driver) {
    return nullptr;
  }
  // The name may come from a Python attribute or an overridden meshes, so its type is tested
  // before it is stored.
  if (!PyUnicode_Check(driver.get())) {
    raiseExpected("unicode", driver.get());
    return nullptr;
  }
  replaceField(source->driver_name, std::move(driver));
  return self.release();
}

void deallocDatasource(PyObject *self) {
  clearField(asDatasource(self)->uri);
  clearField(asDatasource(self)->driver_name);
  Py_TYPE(self)->tp_free(self);
}

PyObject *meshNameString(PyObject *self, PyObject *) {
  const char *uri = utf8Text(asDatasource(self)->uri);
  if (uri == nullptr) {
    return nullptr;
  }
  return decodeUtf8(MDAL_MeshNames(uri)).release();
}

// Calls mesh_name_string as a Python method, so an override counts, and cuts its text at each
// ";;": a;;b gives two names. Nothing is cached; every read asks again.
PyObject *getMeshes(PyObject *self, void *) {
  OwnedRef names = OwnedRef::steal(PyObject_CallMethod(self, "mesh_name_string", nullptr));
  OwnedRef list = names ? OwnedRef::steal(PyObject_CallMethod(names.get(), "split", "s", ";;")) : OwnedRef();
  if (!list) {
    PyErr_Clear();  // whatever went wrong, the listing is simply empty
    return PyList_New(0);
  }
  return list.release();
}

// An exact int is an index into meshes, so load() opens the first mesh and load(-1) the last of a
// list. Anything else, a bool or an int subclass included, goes to PyMesh unchanged.
PyObject *load(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *const names[] = {"arg"};
  OwnedRef zero = OwnedRef::steal(PyLong_FromLong(0));
  PyObject *values[1] = {zero.get()};
  if (!zero || !bindArguments("load", args, kwargs, names, 0, values)) {
    return nullptr;
  }
  EngineCall call(asDatasource(self)->uri);
  OwnedRef argument = OwnedRef::borrow(values[0]);
  if (PyLong_CheckExact(argument.get())) {
    OwnedRef meshes = OwnedRef::steal(PyObject_GetAttrString(self, "meshes"));
    argument = meshes ? OwnedRef::steal(PyObject_GetItem(meshes.get(), argument.get())) : OwnedRef();
    if (!argument) {
      return nullptr;
    }
  }
  return PyObject_CallOneArg(reinterpret_cast<PyObject *>(pyMeshType()), argument.get());
}

PyObject *addMesh(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *const names[] = {"name"};
  PyObject *values[1] = {Py_None};
  if (!bindArguments("add_mesh", args, kwargs, names, 0, values) || !checkStrArgument(values[0], "name")) {
    return nullptr;
  }
  DatasourceObject *source = asDatasource(self);
  // With driver 2DM, uri /tmp/a.2dm and name test, the result is 2DM:"/tmp/a.2dm":test. Without a
  // name, the last colon and part are left out.
  OwnedRef uri = OwnedRef::steal(PyUnicode_FromFormat("%S:\"%S\"", source->driver_name, source->uri));
  if (uri && isNonEmptyStr(values[0])) {
    uri = OwnedRef::steal(PyUnicode_FromFormat("%U:%U", uri.get(), values[0]));
  }
  // The mesh is made from the driver name alone; its full uri is assigned afterwards as an
  // attribute.
  OwnedRef mesh =
      uri ? OwnedRef::steal(PyObject_CallOneArg(reinterpret_cast<PyObject *>(pyMeshType()), source->driver_name))
          : OwnedRef();
  if (!mesh || PyObject_SetAttrString(mesh.get(), "uri", uri.get()) < 0) {
    return nullptr;
  }
  return mesh.release();
}

// Equality rests on the uri text alone, so two sources with different drivers on one path are
// equal. Ordering operators are left to Python.
PyObject *compareDatasources(PyObject *self, PyObject *other, int op) {
  if (op != Py_EQ && op != Py_NE) {
    Py_RETURN_NOTIMPLEMENTED;
  }
  // Another Datasource is read through its field because the type exposes no uri attribute; other
  // objects are asked for theirs.
  OwnedRef otherUri = PyObject_TypeCheck(other, datasourceType())
                          ? OwnedRef::borrow(asDatasource(other)->uri)
                          : OwnedRef::steal(PyObject_GetAttrString(other, "uri"));
  if (!otherUri) {
    return nullptr;
  }
  OwnedRef equal = OwnedRef::steal(PyObject_RichCompare(asDatasource(self)->uri, otherUri.get(), Py_EQ));
  // A failed comparison leaves here too, as null with its exception pending.
  if (!equal || op == Py_EQ) {
    return equal.release();
  }
  const int truth = PyObject_IsTrue(equal.get());
  return truth < 0 ? nullptr : PyBool_FromLong(!truth);
}

PyGetSetDef datasourceGetSets[] = {
    {"meshes", getMeshes, nullptr, "Returns a list of mesh uris", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef datasourceMethods[] = {
    {"mesh_name_string", meshNameString, METH_NOARGS, "Datasource.mesh_name_string(self)"},
    {"load", keywordMethod(load), METH_VARARGS | METH_KEYWORDS,
     "Datasource.load(self, arg: Union(int, str) = 0) -> PyMesh\nReturns an zorvane.PyMesh object wrapping an "
     "instance of an MDAL mesh.\n\n        Usage: \n        \n        ds.load(uri: str) -> PyMesh\n        "
     "ds.load(index: int) -> PyMesh\n        "},
    {"add_mesh", keywordMethod(addMesh), METH_VARARGS | METH_KEYWORDS,
     "Datasource.add_mesh(self, unicode name: str = None)\nAdds a mesh to the datasource. The mesh must be persisted "
     "by mesh.save()\n        \n        Usage:\n        \n        ds.add_mesh(\"test\") -> PyMesh\n        "},
    ZORVANE_PICKLING_REFUSAL_METHODS,
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject g_datasourceType = staticTypeObject();

}  // namespace

// The address is valid at any time, but the type can be used only once readyDatasourceType has
// succeeded.
PyTypeObject *datasourceType() { return &g_datasourceType; }

// Slots are filled before PyType_Ready, which inherits those left unset from object, among them
// the tp_alloc and tp_free used above.
bool readyDatasourceType() {
  PyTypeObject &type = g_datasourceType;
  type.tp_name = "zorvane.libzorvanepython.Datasource";
  type.tp_basicsize = sizeof(DatasourceObject);
  type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
  type.tp_doc =
      "Wrapper for a Source of MDAL data - e.g. a file.\n    \n    Init: Datasource(uri: str | PosixPath)\n    ";
  type.tp_new = newDatasource;
  type.tp_dealloc = deallocDatasource;
  type.tp_richcompare = compareDatasources;
  // Instances compare by uri and are unhashable, so they cannot be dict keys or set members.
  type.tp_hash = PyObject_HashNotImplemented;
  type.tp_methods = datasourceMethods;
  type.tp_getset = datasourceGetSets;
  return PyType_Ready(&type) == 0;
}
