// PyMesh: construction, lifetime (context manager, deallocation) and the assembly of the type from
// the member tables of its files.
#include "pymesh.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "docstrings.hpp"
#include "mesh_adapter.hpp"
#include "module_state.hpp"
#include "pymesh_members.hpp"
#include "support/arguments.hpp"
#include "support/engine_log.hpp"
#include "support/errors.hpp"
#include "support/owned_ref.hpp"
#include "support/pickling.hpp"
#include "support/text.hpp"

// Empties thisptr and raises the generation first; the adapter is destroyed when the local pointer
// goes out of scope, by which time the object no longer refers to it. Calling it again is
// harmless, as there is nothing left to delete, though the generation still goes up. __exit__,
// deallocation and a failed construction all come through here.
void releaseMeshAdapter(PyMeshObject *mesh) noexcept {
  std::unique_ptr<MeshAdapter> adapter(std::exchange(mesh->thisptr, nullptr));
  ++mesh->generation;
}

namespace {

constexpr const char *kDriverTypeName = "zorvane.libzorvanepython.Driver";

// Makes Driver(args...) through the class, as Python code would.
OwnedRef makeDriver(PyObject *nameOrIndex) {
  return OwnedRef::steal(PyObject_CallOneArg(reinterpret_cast<PyObject *>(driverType()), nameOrIndex));
}

// Accepts Driver and its subclasses; None or another type gives null with a conversion error set.
std::unique_ptr<MeshAdapter> adapterForDriver(PyObject *driver) {
  if (driver == Py_None || !PyObject_TypeCheck(driver, driverType())) {
    raiseCannotConvert(driver, kDriverTypeName);
    return nullptr;
  }
  return MeshAdapter::create(reinterpret_cast<DriverObject *>(driver)->thisptr);
}

// -1 on error, 1 when `name` is the short name of a registered driver, else 0.
int namesRegisteredDriver(PyObject *name) {
  OwnedRef list = callModuleAttribute("drivers");
  if (!list) {
    return -1;
  }
  OwnedRef iterator = OwnedRef::steal(PyObject_GetIter(list.get()));
  if (!iterator) {
    return -1;
  }
  int found = 0;
  while (OwnedRef driver = OwnedRef::steal(PyIter_Next(iterator.get()))) {
    if (!PyObject_TypeCheck(driver.get(), driverType())) {
      raiseCannotConvert(driver.get(), kDriverTypeName);
      return -1;
    }
    OwnedRef driverName = OwnedRef::steal(PyObject_GetAttrString(driver.get(), "name"));
    if (!driverName) {
      return -1;
    }
    int equal = PyObject_RichCompareBool(name, driverName.get(), Py_EQ);
    if (equal < 0) {
      return -1;
    }
    // A match doesn't end the loop: the remaining drivers are still looked at, so a bad entry
    // after the match turns the answer into -1.
    found = found || equal;
  }
  // PyIter_Next returns null both at the end and on an error, and the pending exception tells
  // which it was.
  return PyErr_Occurred() ? -1 : found;
}

// The adapter for the constructor's first argument: a Driver, a driver's name, or a mesh URI
// (which also sets `path` and `mesh_name`). Null with a Python exception on failure.
std::unique_ptr<MeshAdapter> adapterForArgument(PyObject *self, PyObject *argument) {
  // The exact check sends an instance of a str subclass to adapterForDriver, which refuses it as
  // not being a Driver.
  if (!PyUnicode_CheckExact(argument)) {
    return adapterForDriver(argument);
  }
  const int isDriverName = namesRegisteredDriver(argument);
  if (isDriverName < 0) {
    return nullptr;
  }
  // Driver names are tried before URIs, so a file whose whole name equals a driver's name can't be
  // opened by that bare name.
  if (isDriverName) {
    OwnedRef driver = makeDriver(argument);
    return driver ? adapterForDriver(driver.get()) : nullptr;
  }
  if (setPyMeshUri(self, argument, nullptr) < 0) {
    return nullptr;
  }
  // A plain file path names the mesh's file too; without it `uri` would read "None" as the path
  // and a later save() would write a file of that name.
  if (PyUnicode_FindChar(argument, ':', 0, PyUnicode_GET_LENGTH(argument), 1) == -1) {
    replaceField(asPyMesh(self)->path, OwnedRef::borrow(argument));
  }
  const char *uri = utf8Text(argument);
  return uri != nullptr ? MeshAdapter::load(uri) : nullptr;
}

// Does the whole construction in tp_new, so a caller receives either a finished mesh or null with
// an exception. Without arguments it makes a mesh on the PLY driver; otherwise the first argument
// decides, and further positional ones aren't looked at.
PyObject *newPyMesh(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  if (!refuseKeywords("__cinit__", kwargs)) {
    return nullptr;
  }
  OwnedRef object = OwnedRef::steal(type->tp_alloc(type, 0));
  if (!object) {
    return nullptr;
  }
  PyMeshObject *self = asPyMesh(object.get());
  // All fields are set before anything below can fail, because an early return drops `object` and
  // so runs deallocPyMesh on it.
  self->thisptr = nullptr;
  self->valid = false;
  self->path = Py_NewRef(Py_None);
  self->mesh_name = Py_NewRef(Py_None);
  self->generation = 0;

  EngineCall call(PyTuple_GET_SIZE(args) > 0 ? PyTuple_GET_ITEM(args, 0) : nullptr);
  // Clears what earlier calls left, so that checkLastStatus below judges this construction.
  MDAL_ResetStatus();
  if (PyTuple_GET_SIZE(args) == 0) {
    OwnedRef name = OwnedRef::steal(PyUnicode_FromString("PLY"));
    OwnedRef driver = name ? makeDriver(name.get()) : OwnedRef();
    if (!driver) {
      return nullptr;
    }
    std::unique_ptr<MeshAdapter> adapter =
        guarded<std::unique_ptr<MeshAdapter>>(nullptr, [&] { return adapterForDriver(driver.get()); });
    if (!adapter) {
      return nullptr;
    }
    // Ownership passes to the Python object as a raw pointer; from here releaseMeshAdapter has to
    // free it.
    self->thisptr = adapter.release();
    self->valid = true;
    return object.release();
  }

  std::unique_ptr<MeshAdapter> adapter = guarded<std::unique_ptr<MeshAdapter>>(
      nullptr, [&] { return adapterForArgument(object.get(), PyTuple_GET_ITEM(args, 0)); });
  if (!adapter) {
    // Loading can give null without a Python exception, so one is set here to make sure
    // raiseReplacing has something to replace.
    if (!PyErr_Occurred()) {
      PyErr_SetString(PyExc_RuntimeError, "Unknown exception");
    }
    raiseReplacing(PyExc_ValueError, "Mesh Creation Error");
    return nullptr;
  }
  self->thisptr = adapter.release();
  // A non-null adapter isn't proof of success, since MDAL may have recorded an error as well. In
  // that case the adapter is destroyed at once and `valid` stays false.
  if (!checkLastStatus()) {
    releaseMeshAdapter(self);
    return nullptr;
  }
  self->valid = true;
  return object.release();
}

void deallocPyMesh(PyObject *object) {
  PyMeshObject *self = asPyMesh(object);
  // Null after __exit__ or a failed construction, when there is no adapter left to free.
  if (self->thisptr != nullptr) {
    PyObject *type = nullptr;
    PyObject *value = nullptr;
    PyObject *traceback = nullptr;
    // An object can be deallocated while an exception is on its way up. It is set aside so that
    // destroying the adapter neither sees nor changes it.
    PyErr_Fetch(&type, &value, &traceback);
    releaseMeshAdapter(self);
    PyErr_Restore(type, value, traceback);
  }
  clearField(self->path);
  clearField(self->mesh_name);
  // Goes through the object's actual type, which may be a Python subclass, to match the tp_alloc
  // used in newPyMesh.
  Py_TYPE(object)->tp_free(object);
}

// Hands back the same mesh without checking or reopening it; entering again after __exit__ gives a
// mesh that has no adapter.
PyObject *enterPyMesh(PyObject *self, PyObject *) { return Py_NewRef(self); }

// Frees the MDAL side when the with block ends, even if Python code still holds references to the
// mesh.
PyObject *exitPyMesh(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *const names[] = {"type", "value", "traceback"};
  PyObject *values[3] = {Py_None, Py_None, Py_None};
  if (!bindArguments("__exit__", args, kwargs, names, 3, values)) {
    return nullptr;
  }
  releaseMeshAdapter(asPyMesh(self));
  asPyMesh(self)->valid = false;
  // False tells Python not to swallow an exception raised inside the with block.
  Py_RETURN_FALSE;
}

PyMethodDef ownMethods[] = {
    {"__enter__", enterPyMesh, METH_NOARGS, docs::kEnter},
    {"__exit__", keywordMethod(exitPyMesh), METH_VARARGS | METH_KEYWORDS, docs::kExit},
    ZORVANE_PICKLING_REFUSAL_METHODS,
    {nullptr, nullptr, 0, nullptr},
};

// The class's members in the order it documents them; members a table adds beyond these follow.
constexpr const char *kMethodOrder[] = {"__enter__",    "__exit__",     "info",       "group",
                                        "get_metadata", "add_metadata", "save",       "add_group",
                                        "deep_copy",    "data_copy",    "__reduce__", "__setstate__"};
constexpr const char *kGetSetOrder[] = {"uri",        "vertex_count", "face_count",  "edge_count",  "largest_face",
                                        "projection", "extent",       "driver_name", "group_count", "vertices",
                                        "faces",      "edges",        "groups",      "metadata"};

// These overloads let mergeInOrder read the name from either struct, as the two call that member
// differently.
const char *entryName(const PyMethodDef &entry) { return entry.ml_name; }
const char *entryName(const PyGetSetDef &entry) { return entry.name; }

// Copies all tables into a pool, moves out the entries listed in `order`, then appends the rest in
// table order and the sentinel. With order a, b and tables holding b, c, a, the result is a, b, c,
// sentinel. Each input table must end in an entry with a null name.
template <class Entry, std::size_t N>
std::vector<Entry> mergeInOrder(std::initializer_list<Entry *> tables, const char *const (&order)[N], Entry sentinel) {
  std::vector<Entry> pool;
  for (Entry *table : tables) {
    for (Entry *entry = table; entryName(*entry) != nullptr; ++entry) {
      pool.push_back(*entry);
    }
  }
  std::vector<Entry> merged;
  for (const char *name : order) {
    auto found = std::find_if(pool.begin(), pool.end(),
                              [&](const Entry &entry) { return std::strcmp(entryName(entry), name) == 0; });
    // A listed name that no table defines is passed over without an error.
    if (found != pool.end()) {
      merged.push_back(*found);
      // Taken out so that the append below doesn't add it a second time.
      pool.erase(found);
    }
  }
  merged.insert(merged.end(), pool.begin(), pool.end());
  // Python walks these tables until it meets a null name, so the end marker has to be last.
  merged.push_back(sentinel);
  return merged;
}

PyTypeObject g_pyMeshType = staticTypeObject();

}  // namespace

// The address is valid from the start, but the slots are empty until readyPyMeshType has run.
PyTypeObject *pyMeshType() { return &g_pyMeshType; }

bool readyPyMeshType() {
  // Static because the type keeps the bare pointers from data(); the vectors must outlive it and
  // must not grow afterwards.
  static std::vector<PyMethodDef> methods =
      mergeInOrder<PyMethodDef>({ownMethods, pyMeshInfoMethods, pyMeshMetadataMethods, pyMeshDatasetMethods},
                                kMethodOrder, PyMethodDef{nullptr, nullptr, 0, nullptr});
  static std::vector<PyGetSetDef> getsets =
      mergeInOrder<PyGetSetDef>({pyMeshUriGetSets, pyMeshGeometryGetSets, pyMeshDatasetGetSets, pyMeshMetadataGetSets},
                                kGetSetOrder, PyGetSetDef{nullptr, nullptr, nullptr, nullptr, nullptr});
  PyTypeObject &type = g_pyMeshType;
  type.tp_name = "zorvane.libzorvanepython.PyMesh";
  type.tp_basicsize = sizeof(PyMeshObject);
  // Python code may subclass PyMesh, which is why newPyMesh allocates through the `type` it is
  // given.
  type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
  type.tp_doc = "Class that wraps an MDAL Mesh instance.\n    \n    \n    \n    ";
  type.tp_new = newPyMesh;
  type.tp_dealloc = deallocPyMesh;
  type.tp_richcompare = pyMeshRichCompare;
  // Meshes compare through pyMeshRichCompare but have no hash: hash(mesh) raises TypeError, so
  // they can't be dict keys or set members.
  type.tp_hash = PyObject_HashNotImplemented;
  type.tp_methods = methods.data();
  type.tp_getset = getsets.data();
  return PyType_Ready(&type) == 0;
}
