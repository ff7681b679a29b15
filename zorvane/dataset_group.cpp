// The DatasetGroup type: construction, lifetime, garbage-collector participation and the
// properties. The data methods are in dataset_group_data.cpp, the metadata in
// dataset_group_metadata.cpp.
#include "dataset_group.hpp"

#include <new>
#include <vector>

#include "docstrings.hpp"
#include "module_state.hpp"
#include "pymesh.hpp"
#include "support/arguments.hpp"
#include "support/engine_log.hpp"
#include "support/errors.hpp"
#include "support/owned_ref.hpp"
#include "support/pickling.hpp"
#include "support/text.hpp"

namespace {

// One message for every way a group can be unusable. MDAL frees a group with its mesh, and drops
// all groups of a mesh when geometry is added, so such a handle must never reach MDAL again; and
// a detached group has no adapter to read values or metadata with. (A null handle itself is no
// danger: MDAL answers it with its failure values and status, and the properties pass it on.)
const char *const kUnusableGroup =
    "DatasetGroup has no usable MDAL group: it is detached, or its mesh was closed or had geometry "
    "added since the group was taken";

// Every slot starts empty; readyDatasetGroupType() fills the ones the class uses.
PyTypeObject datasetGroupTypeObject = staticTypeObject();

DatasetGroupObject *self(PyObject *object) { return asDatasetGroup(object); }

// Objects come from here both when Python calls the class and when newDatasetGroup() does. Each
// field gets a defined value before anything can fail, because groupDealloc() reads them all.
PyObject *groupNew(PyTypeObject *type, PyObject *, PyObject *) {
  // Arguments are accepted and ignored: a call of the class gives a detached group.
  PyObject *object = type->tp_alloc(type, 0);
  if (!object) {
    return nullptr;
  }
  DatasetGroupObject *group = self(object);
  group->thisptr = nullptr;
  // tp_alloc returns zeroed memory and runs no C++ constructor, so the smart pointer is
  // constructed in place. groupDealloc() runs the matching destructor by hand.
  new (&group->thisdata) std::unique_ptr<DatasetAdapter>();
  group->mesh = Py_NewRef(Py_None);
  // A null owner is enough for a detached group, since usableGroupHandle() accepts a null handle
  // before it looks at the owner.
  group->owner = nullptr;
  group->generation = 0;
  return object;
}

// Each strong reference is reported once. When `mesh` and `owner` are the same PyMesh it is
// visited twice, which the collector needs to balance the two counts held.
int groupTraverse(PyObject *object, visitproc visit, void *arg) {
  Py_VISIT(self(object)->mesh);
  Py_VISIT(self(object)->owner);
  return 0;
}

int groupClear(PyObject *object) {
  DatasetGroupObject *group = self(object);
  // The attribute returns to None, the value a detached group starts with, so Python code that
  // still reaches the object can read it.
  replaceField(group->mesh, OwnedRef::borrow(Py_None));
  // Without its owner the handle is stale from now on; usableGroupHandle() says so.
  clearField(group->owner);
  return 0;
}

void groupDealloc(PyObject *object) {
  DatasetGroupObject *group = self(object);
  // Untracking comes first, so that a collection started during the teardown cannot traverse a
  // half-destroyed object.
  PyObject_GC_UnTrack(object);
  {
    // An object can die while an exception is on its way up. The pending one is put aside, so that
    // destroying the adapter neither sees nor replaces it.
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    group->thisdata.reset();
    PyErr_Restore(type, value, traceback);
  }
  // This ends the lifetime begun by the placement new in groupNew(). The pointer is already null
  // after reset(), so nothing is deleted twice. The owner is released only afterwards, so the mesh
  // behind the handle outlives the adapter.
  group->thisdata.~unique_ptr();
  clearField(group->mesh);
  clearField(group->owner);
  // The type allows subclasses, so the memory goes back through the object's actual type.
  Py_TYPE(object)->tp_free(object);
}

// ---- properties ----

template <class Answer>
PyObject *withHandle(PyObject *object, Answer &&answer) {
  // The getters that ask MDAL pass their call as `answer`, which runs only after the handle was
  // accepted. A stale handle ends here with the ValueError set and a null result.
  return guarded<PyObject *>(nullptr, [&]() -> PyObject * {
    MDAL_DatasetGroupH handle = nullptr;
    return usableGroupHandle(self(object), handle) ? answer(handle) : nullptr;
  });
}

PyObject *getLocation(PyObject *object, void *) {
  return withHandle(object, [](MDAL_DatasetGroupH handle) -> PyObject * {
    OwnedRef args = OwnedRef::steal(Py_BuildValue("(i)", int(MDAL_G_dataLocation(handle))));
    return args ? callModuleAttribute("MDAL_DataLocation", args.get()).release() : nullptr;
  });
}

PyObject *getName(PyObject *object, void *) {
  return withHandle(object, [](MDAL_DatasetGroupH handle) { return decodeUtf8(MDAL_G_name(handle)).release(); });
}

PyObject *getDatasetCount(PyObject *object, void *) {
  return withHandle(object, [](MDAL_DatasetGroupH handle) { return PyLong_FromLong(MDAL_G_datasetCount(handle)); });
}

PyObject *getDriverName(PyObject *object, void *) {
  return withHandle(object, [](MDAL_DatasetGroupH handle) { return decodeUtf8(MDAL_G_driverName(handle)).release(); });
}

PyObject *getHasScalar(PyObject *object, void *) {
  return withHandle(object, [](MDAL_DatasetGroupH handle) { return PyBool_FromLong(MDAL_G_hasScalarData(handle)); });
}

PyObject *getIsTemporal(PyObject *object, void *) {
  return withHandle(object, [](MDAL_DatasetGroupH handle) { return PyBool_FromLong(MDAL_G_isTemporal(handle)); });
}

PyObject *getReferenceTime(PyObject *object, void *) {
  return withHandle(object,
                    [](MDAL_DatasetGroupH handle) { return decodeUtf8(MDAL_G_referenceTime(handle)).release(); });
}

// Python calls the setter with a null value for `del group.reference_time`, hence the first test.
// The argument's type is checked before the handle, so a value of the wrong type is reported even
// on a stale group.
int setReferenceTime(PyObject *object, PyObject *value, void *) {
  if (!value) {
    return refuseDelete();
  }
  return guarded(-1, [&]() {
    if (!checkStrArgument(value, "referenceTimeISO8601")) {
      return -1;
    }
    MDAL_DatasetGroupH handle = nullptr;
    if (!usableGroupHandle(self(object), handle)) {
      return -1;
    }
    EngineCall call(groupSubject(object));
    // An error left by an earlier MDAL call would otherwise be taken by checkLastStatus() for a
    // failure of this one.
    MDAL_ResetStatus();
    const char *text = utf8Text(value);
    if (!text) {
      return -1;
    }
    MDAL_G_setReferenceTime(handle, text);
    return checkLastStatus() ? 0 : -1;
  });
}

PyObject *getLevelCount(PyObject *object, void *) {
  return withHandle(
      object, [](MDAL_DatasetGroupH handle) { return PyLong_FromLong(MDAL_G_maximumVerticalLevelCount(handle)); });
}

PyObject *getMinmax(PyObject *object, void *) {
  return withHandle(object, [](MDAL_DatasetGroupH handle) {
    // Both start at a defined value, so the tuple below never reads an unset double, whatever MDAL
    // writes.
    double minimum = 0.0;
    double maximum = 0.0;
    MDAL_G_minimumMaximum(handle, &minimum, &maximum);
    return Py_BuildValue("(dd)", minimum, maximum);
  });
}

// This count and the face and edge counts come from the MDAL mesh behind the handle, not from the
// `mesh` attribute. Assigning another PyMesh to the attribute does not change them.
PyObject *getVertexCount(PyObject *object, void *) {
  return withHandle(object,
                    [](MDAL_DatasetGroupH handle) { return PyLong_FromLong(MDAL_M_vertexCount(MDAL_G_mesh(handle))); });
}

PyObject *getFaceCount(PyObject *object, void *) {
  return withHandle(object,
                    [](MDAL_DatasetGroupH handle) { return PyLong_FromLong(MDAL_M_faceCount(MDAL_G_mesh(handle))); });
}

PyObject *getEdgeCount(PyObject *object, void *) {
  return withHandle(object,
                    [](MDAL_DatasetGroupH handle) { return PyLong_FromLong(MDAL_M_edgeCount(MDAL_G_mesh(handle))); });
}

// No MDAL call is made, so this attribute stays readable on a stale group, where the getters built
// on withHandle() raise.
PyObject *getMesh(PyObject *object, void *) { return Py_NewRef(self(object)->mesh ? self(object)->mesh : Py_None); }

int setMesh(PyObject *object, PyObject *value, void *) {
  if (!value) {
    return refuseDelete();
  }
  if (value != Py_None && !isPyMesh(value)) {
    raiseCannotConvert(value, "zorvane.libzorvanepython.PyMesh");
    return -1;
  }
  // Only the attribute changes: the mesh that owns the handle stays held in `owner`.
  replaceField(self(object)->mesh, OwnedRef::borrow(value));
  return 0;
}

PyObject *getEditMode(PyObject *object, void *) {
  return withHandle(object, [](MDAL_DatasetGroupH handle) { return PyBool_FromLong(MDAL_G_isInEditMode(handle)); });
}

PyObject *getUri(PyObject *object, void *) {
  return withHandle(object, [](MDAL_DatasetGroupH handle) { return decodeUtf8(MDAL_G_uri(handle)).release(); });
}

PyGetSetDef groupGetSets[] = {
    {"location", getLocation, nullptr, docs::kLocation, nullptr},
    {"name", getName, nullptr, docs::kGroupName, nullptr},
    {"dataset_count", getDatasetCount, nullptr, docs::kDatasetCount, nullptr},
    {"driver_name", getDriverName, nullptr, docs::kGroupDriverName, nullptr},
    {"has_scalar", getHasScalar, nullptr, docs::kHasScalar, nullptr},
    {"is_temporal", getIsTemporal, nullptr, docs::kIsTemporal, nullptr},
    {"reference_time", getReferenceTime, setReferenceTime, docs::kReferenceTime, nullptr},
    {"level_count", getLevelCount, nullptr, docs::kLevelCount, nullptr},
    {"minmax", getMinmax, nullptr, docs::kMinmax, nullptr},
    {"metadata", getGroupMetadata, setGroupMetadata, docs::kGroupMetadata, nullptr},
    {"vertex_count", getVertexCount, nullptr, docs::kGroupVertexCount, nullptr},
    {"face_count", getFaceCount, nullptr, docs::kGroupFaceCount, nullptr},
    {"edge_count", getEdgeCount, nullptr, docs::kGroupEdgeCount, nullptr},
    {"mesh", getMesh, setMesh, docs::kGroupMesh, nullptr},
    {"edit_mode", getEditMode, nullptr, docs::kEditMode, nullptr},
    {"uri", getUri, nullptr, docs::kGroupUri, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The metadata methods first, then the data methods, then the pickling refusal, then the
// time-series methods.
std::vector<PyMethodDef> &groupMethods() {
  // The type object and its method descriptors keep pointers into this vector's buffer. It must
  // therefore live as long as the type and must not grow once PyType_Ready() has run.
  static std::vector<PyMethodDef> methods;
  return methods;
}

// Copying stops at the null name, so a table's own sentinel is left out. One in the middle would
// hide the methods appended after it; the caller adds a single sentinel at the end.
void appendMethods(std::vector<PyMethodDef> &methods, const PyMethodDef *table) {
  for (; table->ml_name; ++table) {
    methods.push_back(*table);
  }
}

// The documented properties, then the time-series ones.
std::vector<PyGetSetDef> &groupProperties() {
  static std::vector<PyGetSetDef> properties;
  // The list is filled on the first call only. Later calls return the same buffer, which tp_getset
  // may already point into.
  if (properties.empty()) {
    for (const PyGetSetDef *table : {&groupGetSets[0], &datasetGroupSeriesGetSets[0]}) {
      for (; table->name; ++table) {
        properties.push_back(*table);
      }
    }
    properties.push_back({nullptr, nullptr, nullptr, nullptr, nullptr});
  }
  return properties;
}

}  // namespace

PyTypeObject *datasetGroupType() { return &datasetGroupTypeObject; }

bool readyDatasetGroupType() {
  std::vector<PyMethodDef> &methods = groupMethods();
  // A repeated call must not append the methods again: that would duplicate them and could move
  // the buffer the type already uses.
  if (methods.empty()) {
    appendMethods(methods, datasetGroupMetadataMethods);
    appendMethods(methods, datasetGroupDataMethods);
    // The entries are copied into the vector, so this table may be local.
    const PyMethodDef pickling[] = {ZORVANE_GROUP_PICKLING_REFUSAL_METHODS, {nullptr, nullptr, 0, nullptr}};
    appendMethods(methods, pickling);
    appendMethods(methods, datasetGroupSeriesMethods);
    methods.push_back({nullptr, nullptr, 0, nullptr});
  }
  PyTypeObject &type = datasetGroupTypeObject;
  type.tp_name = "zorvane.libzorvanepython.DatasetGroup";
  type.tp_doc = docs::kGroupClass;
  type.tp_basicsize = sizeof(DatasetGroupObject);
  // Py_TPFLAGS_HAVE_GC goes together with tp_traverse and tp_clear: a group can be part of a
  // reference cycle through the objects it holds.
  type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC;
  type.tp_new = groupNew;
  type.tp_dealloc = groupDealloc;
  type.tp_traverse = groupTraverse;
  type.tp_clear = groupClear;
  // The pointer is taken after the last push_back, since growth may move the elements.
  type.tp_methods = methods.data();
  type.tp_getset = groupProperties().data();
  return PyType_Ready(&type) == 0;
}

bool usableGroupHandle(DatasetGroupObject *group, MDAL_DatasetGroupH &handle) {
  handle = group->thisptr;
  if (!handle) {
    return true;
  }
  if (group->owner && isPyMesh(group->owner)) {
    PyMeshObject *mesh = asPyMesh(group->owner);
    // Both conditions are needed: the mesh must still be open, and its generation must be the one
    // stored with the group. A group made at generation 3 is refused once its mesh is at 4, even
    // though the mesh itself is usable.
    if (usableAdapter(mesh) && mesh->generation == group->generation) {
      return true;
    }
  }
  // The stale pointer is wiped from the output, so a caller cannot pass it on by mistake.
  handle = nullptr;
  PyErr_SetString(PyExc_ValueError, kUnusableGroup);
  return false;
}

EngineCall::Subject groupSubject(PyObject *object) {
  // The lambda keeps a plain pointer without a reference of its own, so the object must outlive
  // the EngineCall given this subject. The handle is tested when the lambda runs, not when it is
  // made, because the mesh may be closed in between.
  return [object]() -> OwnedRef {
    MDAL_DatasetGroupH handle = nullptr;
    if (!usableGroupHandle(self(object), handle) || handle == nullptr) {
      // The URI is only an addition to another error, so the ValueError raised by the test is
      // dropped and an empty reference returned.
      PyErr_Clear();
      return {};
    }
    return decodeUtf8(MDAL_G_uri(handle));
  };
}

DatasetAdapter *usableGroupAdapter(DatasetGroupObject *group) {
  MDAL_DatasetGroupH handle = nullptr;
  if (!usableGroupHandle(group, handle)) {
    return nullptr;
  }
  // A null handle passes the test above, so a detached group is refused here. A group built by
  // newDatasetGroup() over a null handle does have an adapter and gets through; the adapter's
  // operations then report the absent group themselves.
  if (!group->thisdata) {
    PyErr_SetString(PyExc_ValueError, kUnusableGroup);
    return nullptr;
  }
  return group->thisdata.get();
}

// `mesh` must really be a PyMesh, as its generation is read through an unchecked cast. On failure
// the half-built object is released with its adapter, but the MDAL handle is not freed, because it
// belongs to the mesh.
PyObject *newDatasetGroup(PyObject *mesh, MDAL_DatasetGroupH handle) {
  OwnedRef object = OwnedRef::steal(PyObject_CallNoArgs(reinterpret_cast<PyObject *>(datasetGroupType())));
  if (!object) {
    return nullptr;
  }
  DatasetGroupObject *group = self(object.get());
  group->thisptr = handle;
  group->thisdata = std::make_unique<DatasetAdapter>(handle);
  // Owner and generation are stored together, as usableGroupHandle() compares the one with the
  // other. Without them the handle just set would count as stale.
  replaceField(group->owner, OwnedRef::borrow(mesh));
  group->generation = asPyMesh(mesh)->generation;
  // The assignment goes through the attribute, and so through setMesh() and its type check, unless
  // a subclass overrides it.
  if (PyObject_SetAttrString(object.get(), "mesh", mesh) != 0) {
    return nullptr;
  }
  return object.release();
}
