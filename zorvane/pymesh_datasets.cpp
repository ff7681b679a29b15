// PyMesh members that reach the mesh's dataset groups: group lookup, group creation, saving and
// copying. pymesh.cpp merges these tables into the PyMesh type.
#include "dataset_group.hpp"
#include "docstrings.hpp"
#include "mesh_adapter.hpp"
#include "module_state.hpp"
#include "pymesh.hpp"
#include "support/arguments.hpp"
#include "support/engine_log.hpp"
#include "support/errors.hpp"
#include "support/mesh_uri.hpp"
#include "support/owned_ref.hpp"
#include "support/text.hpp"

namespace {

PyMeshObject *self(PyObject *object) { return asPyMesh(object); }

OwnedRef attribute(PyObject *object, const char *name) { return OwnedRef::steal(PyObject_GetAttrString(object, name)); }

// The int attribute `name` of `object` (a count such as `group_count`); false with an exception.
bool countOf(PyObject *object, const char *name, long &count) {
  OwnedRef value = attribute(object, name);
  if (!value) {
    return false;
  }
  count = PyLong_AsLong(value.get());
  return !(count == -1 && PyErr_Occurred());
}

// The driver name and the file of a `DRIVER:"file"[:...]` text (support/mesh_uri.hpp).
bool driverAndFile(PyObject *text, OwnedRef &driver, OwnedRef &file) {
  MeshUriPieces pieces;
  if (!splitMeshUri(text, pieces)) {
    return false;
  }
  driver = std::move(pieces.driver);
  file = std::move(pieces.path);
  return true;
}

// 1 when a save target names its driver as a mesh URI does, `DRIVER:"file"`: a `:"` with text
// before the first colon. 0 for other texts (`:"file"`, a bare path); -1 with an exception.
int namesDriver(PyObject *text) {
  const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
  OwnedRef quoteAfterColon = OwnedRef::steal(PyUnicode_FromString(":\""));
  const Py_ssize_t quoted = quoteAfterColon ? PyUnicode_Find(text, quoteAfterColon.get(), 0, length, 1) : -2;
  const Py_ssize_t colon = quoted >= 0 ? PyUnicode_FindChar(text, ':', 0, length, 1) : -1;
  if (quoted == -2 || colon == -2) {
    return -1;
  }
  return quoted >= 0 && colon > 0 ? 1 : 0;
}

// `":" in value`, with the host's TypeError for values that cannot contain text.
int containsColon(PyObject *value) {
  OwnedRef colon = OwnedRef::steal(PyUnicode_FromString(":"));
  return colon ? PySequence_Contains(value, colon.get()) : -1;
}

// `bytes(text, "utf-8")`, refused with ValueError when it holds a NUL byte: MDAL would silently
// take only the text before it.
OwnedRef utf8Bytes(PyObject *text) {
  OwnedRef encoded =
      OwnedRef::steal(PyObject_CallFunction(reinterpret_cast<PyObject *>(&PyBytes_Type), "Os", text, "utf-8"));
  if (encoded && !bytesText(encoded.get())) {
    return OwnedRef();
  }
  return encoded;
}

// A group name: a str as UTF-8, a bytes or bytearray object unchanged.
OwnedRef groupNameBytes(PyObject *name) {
  if (PyUnicode_Check(name)) {
    return utf8Text(name) ? OwnedRef::steal(PyUnicode_AsUTF8String(name)) : OwnedRef();
  }
  if (PyByteArray_Check(name)) {
    return OwnedRef::steal(PyBytes_FromStringAndSize(PyByteArray_AS_STRING(name), PyByteArray_GET_SIZE(name)));
  }
  if (PyBytes_Check(name)) {
    return OwnedRef::borrow(name);
  }
  PyErr_Format(PyExc_TypeError, "expected bytes, %.200s found", Py_TYPE(name)->tp_name);
  return OwnedRef();
}

// The status name of `last_status()`, as text.
OwnedRef lastStatusName() {
  OwnedRef status = callModuleAttribute("last_status");
  if (!status) {
    return OwnedRef();
  }
  OwnedRef name = attribute(status.get(), "name");
  return name ? OwnedRef::steal(PyObject_Str(name.get())) : OwnedRef();
}

PyObject *raiseGroupCreationError() {
  OwnedRef name = lastStatusName();
  if (name) {
    PyErr_Format(PyExc_ValueError, "Group creation error : %U", name.get());
    attachStatusNotes(MDAL_LastStatus());
  }
  return nullptr;
}

// A mesh released by its context-manager exit has no MDAL mesh to add groups to or to save;
// this is recorded the way the adapter records a missing mesh.
void recordMissingMesh() { MDAL_SetStatus(Error, Err_IncompatibleMesh, "Invalid Mesh (null)"); }

// ---- group, groups ----

PyObject *groupByName(PyObject *object, PyObject *name) {
  OwnedRef groups = attribute(object, "groups");
  OwnedRef iterator = groups ? OwnedRef::steal(PyObject_GetIter(groups.get())) : OwnedRef();
  while (iterator) {
    OwnedRef group = OwnedRef::steal(PyIter_Next(iterator.get()));
    if (!group) {
      break;
    }
    OwnedRef groupName = attribute(group.get(), "name");
    if (!groupName) {
      break;
    }
    const int same = PyObject_RichCompareBool(groupName.get(), name, Py_EQ);
    if (same < 0) {
      break;
    }
    if (same) {
      return group.release();
    }
  }
  // A lookup by name answers None when the groups cannot be listed or named; only errors that
  // are not ordinary exceptions (KeyboardInterrupt, SystemExit) go on.
  if (PyErr_Occurred() && !clearOrdinaryException()) {
    return nullptr;
  }
  Py_RETURN_NONE;
}

PyObject *meshGroup(PyObject *object, PyObject *index) {
  return guarded<PyObject *>(nullptr, [&]() -> PyObject * {
    if (!usableAdapter(self(object))) {
      Py_RETURN_NONE;
    }
    if (PyUnicode_CheckExact(index)) {
      return groupByName(object, index);
    }
    int position = 0;
    if (!toInt32(index, position)) {
      return nullptr;
    }
    // The conversion may run Python code (__index__) that releases the mesh.
    MeshAdapter *adapter = usableAdapter(self(object));
    if (!adapter) {
      Py_RETURN_NONE;
    }
    return newDatasetGroup(object, adapter->group(position));
  });
}

PyObject *getGroups(PyObject *object, void *) {
  return guarded<PyObject *>(nullptr, [&]() -> PyObject * {
    if (!usableAdapter(self(object))) {
      Py_RETURN_NONE;
    }
    long count = 0;
    if (!countOf(object, "group_count", count)) {
      return nullptr;
    }
    OwnedRef groups = OwnedRef::steal(PyList_New(0));
    for (long i = 0; groups && i < count; ++i) {
      OwnedRef group = OwnedRef::steal(PyObject_CallMethod(object, "group", "l", i));
      if (!group || PyList_Append(groups.get(), group.get()) != 0) {
        return nullptr;
      }
    }
    return groups.release();
  });
}

// ---- add_group ----

// Appends to `target` every dataset of `source` with its time. Groups on volumes are copied with
// their vertical structure; as 2D data MDAL would refuse them.
bool copyDatasets(PyObject *target, PyObject *source, bool onVolumes) {
  long count = 0;
  if (!countOf(source, "dataset_count", count)) {
    return false;
  }
  for (long i = 0; i < count; ++i) {
    OwnedRef add = attribute(target, onVolumes ? "add_volumetric" : "add_data");
    OwnedRef values = add ? OwnedRef::steal(PyObject_CallMethod(source, "data", "l", i)) : OwnedRef();
    if (!values) {
      return false;
    }
    OwnedRef volumetric;
    if (onVolumes) {
      volumetric = OwnedRef::steal(PyObject_CallMethod(source, "volumetric", "l", i));
      if (!volumetric) {
        return false;
      }
      if (!PyTuple_Check(volumetric.get()) || PyTuple_GET_SIZE(volumetric.get()) < 2) {
        PyErr_SetString(PyExc_TypeError, "volumetric() must answer (level counts, level values, ...)");
        return false;
      }
    }
    OwnedRef time = OwnedRef::steal(PyObject_CallMethod(source, "dataset_time", "l", i));
    if (!time) {
      return false;
    }
    OwnedRef added = onVolumes
                         ? OwnedRef::steal(PyObject_CallFunctionObjArgs(
                               add.get(), values.get(), PyTuple_GET_ITEM(volumetric.get(), 0),
                               PyTuple_GET_ITEM(volumetric.get(), 1), time.get(), nullptr))
                         : OwnedRef::steal(PyObject_CallFunctionObjArgs(add.get(), values.get(), time.get(), nullptr));
    if (!added) {
      return false;
    }
  }
  return true;
}

// The copy route: a new group with the source's name, location and kind, in this mesh's file,
// holding copies of all the source's datasets.
PyObject *addGroupCopy(PyObject *object, PyObject *source) {
  OwnedRef uri = attribute(object, "uri");
  OwnedRef ignoredDriver, file;
  if (!uri || !driverAndFile(uri.get(), ignoredDriver, file)) {
    return nullptr;
  }
  OwnedRef name = attribute(source, "name");
  if (!name || !utf8Text(name.get())) {
    return nullptr;
  }
  OwnedRef locationObject = attribute(source, "location");
  int location = 0;
  if (!locationObject || !toInt32(locationObject.get(), location)) {
    return nullptr;
  }
  OwnedRef scalarObject = attribute(source, "has_scalar");
  const int scalar = scalarObject ? PyObject_IsTrue(scalarObject.get()) : -1;
  const char *fileText = scalar < 0 ? nullptr : utf8Text(file.get());
  if (!fileText) {
    return nullptr;
  }
  MDAL_ResetStatus();
  MeshAdapter *adapter = usableAdapter(self(object));
  if (!adapter) {
    recordMissingMesh();
    return raiseGroupCreationError();
  }
  MDAL_DatasetGroupH handle = adapter->addGroup(utf8Text(name.get()), location, scalar != 0, fileText);
  if (!handle) {
    // MDAL refused the group; without this test the copy would answer a group that is none.
    return raiseGroupCreationError();
  }
  OwnedRef group = OwnedRef::steal(newDatasetGroup(object, handle));
  if (!group || !copyDatasets(group.get(), source, location == DataOnVolumes)) {
    return nullptr;
  }
  return group.release();
}

// The driver name and group file of the name route, from the `uri` keyword, the `file` and
// `driver` keywords, or the mesh's own URI, in that order of precedence.
bool groupPlace(PyObject *object, PyObject *keywords, OwnedRef &driver, OwnedRef &file) {
  if (PyObject *uri = PyDict_GetItemString(keywords, "uri")) {
    const int hasColon = containsColon(uri);
    if (hasColon < 0) {
      return false;
    }
    if (hasColon) {
      return driverAndFile(uri, driver, file);
    }
  }
  if (PyObject *fileValue = PyDict_GetItemString(keywords, "file")) {
    if (!checkStrSlot(fileValue)) {
      return false;
    }
    file = OwnedRef::borrow(fileValue);
    if (PyObject *driverValue = PyDict_GetItemString(keywords, "driver")) {
      if (!checkStrSlot(driverValue)) {
        return false;
      }
      driver = OwnedRef::borrow(driverValue);
    } else {
      driver = attribute(object, "driver_name");
    }
    return bool(driver);
  }
  if (self(object)->valid) {
    OwnedRef uri = attribute(object, "uri");
    return uri && driverAndFile(uri.get(), driver, file);
  }
  PyErr_SetString(PyExc_ValueError, "No valid place to save data");
  return false;
}

// The name route: a new, empty group open for editing.
PyObject *addGroupNamed(PyObject *object, PyObject *name, PyObject *keywords) {
  int location = DataOnVertices;
  if (PyObject *locationValue = PyDict_GetItemString(keywords, "location")) {
    if (!toInt32(locationValue, location)) {
      return nullptr;
    }
  }
  OwnedRef driver, file;
  if (!groupPlace(object, keywords, driver, file)) {
    return nullptr;
  }
  bool scalar = true;
  if (PyObject *vector = PyDict_GetItemString(keywords, "vector")) {
    const int truth = PyObject_IsTrue(vector);
    if (truth < 0) {
      return nullptr;
    }
    scalar = !truth;
  }
  OwnedRef nameBytes = groupNameBytes(name);
  const char *nameText = nameBytes ? bytesText(nameBytes.get()) : nullptr;
  const char *fileText = nameText ? utf8Text(file.get()) : nullptr;
  OwnedRef driverBytes = fileText ? utf8Bytes(driver.get()) : OwnedRef();
  if (!driverBytes) {
    return nullptr;
  }
  MDAL_ResetStatus();
  MDAL_DriverH driverHandle = MDAL_driverFromName(PyBytes_AS_STRING(driverBytes.get()));
  MeshAdapter *adapter = usableAdapter(self(object));
  OwnedRef group;
  if (adapter) {
    MDAL_DatasetGroupH handle = adapter->addGroup(nameText, location, scalar, fileText, driverHandle);
    group = OwnedRef::steal(newDatasetGroup(object, handle));
    if (!group) {
      return nullptr;
    }
  } else {
    recordMissingMesh();
  }
  if (MDAL_LastStatus() != None) {
    return raiseGroupCreationError();
  }
  return group.release();
}

PyObject *meshAddGroup(PyObject *object, PyObject *args, PyObject *kwargs) {
  return guarded<PyObject *>(nullptr, [&]() -> PyObject * {
    EngineCall call(asPyMesh(object)->path);
    static const char *const names[] = {"arg"};
    PyObject *values[] = {nullptr};
    OwnedRef keywords;
    if (!bindArguments("add_group", args, kwargs, names, 1, values, &keywords)) {
      return nullptr;
    }
    // Each route resets MDAL's status once its arguments are converted: converting them may
    // run Python code (an __index__, a property), during which another thread's MDAL calls
    // would otherwise land in the status read after.
    if (Py_IS_TYPE(values[0], datasetGroupType())) {
      return addGroupCopy(object, values[0]);
    }
    return addGroupNamed(object, values[0], keywords.get());
  });
}

// ---- save ----

PyObject *meshSave(PyObject *object, PyObject *args, PyObject *kwargs) {
  return guarded<PyObject *>(nullptr, [&]() -> PyObject * {
    static const char *const names[] = {"uri", "drv"};
    PyObject *values[] = {Py_None, Py_None};
    if (!bindArguments("save", args, kwargs, names, 0, values) || !checkStrArgument(values[0], "uri") ||
        !checkInstanceArgument(values[1], driverType(), "drv")) {
      return nullptr;
    }
    PyObject *uri = values[0];
    PyObject *driver = values[1];
    EngineCall call(uri != Py_None && PyUnicode_GET_LENGTH(uri) > 0 ? uri : self(object)->path);
    MDAL_ResetStatus();
    // Reading the driver's name or the mesh's uri, or setting the uri, may run Python code (a
    // subclass's property) that releases this very mesh: the adapter is looked up again at
    // the moment it saves.
    auto saveThrough = [&](auto &&save) {
      MeshAdapter *adapter = self(object)->thisptr;
      if (!adapter) {
        recordMissingMesh();
        return false;
      }
      return save(*adapter);
    };
    if (!self(object)->thisptr) {
      recordMissingMesh();
      return raiseStatusError();
    }
    const int driverGiven = driver == Py_None ? 0 : PyObject_IsTrue(driver);
    if (driverGiven < 0) {
      return nullptr;
    }
    bool saved = false;
    if (driverGiven) {
      OwnedRef path = utf8Bytes(uri);
      OwnedRef driverName = path ? attribute(driver, "name") : OwnedRef();
      OwnedRef driverBytes = driverName ? utf8Bytes(driverName.get()) : OwnedRef();
      if (!driverBytes) {
        return nullptr;
      }
      saved = saveThrough([&](MeshAdapter &adapter) {
        return adapter.save(PyBytes_AS_STRING(path.get()), PyBytes_AS_STRING(driverBytes.get()));
      });
    } else {
      const bool given = uri != Py_None && PyUnicode_GET_LENGTH(uri) > 0;
      if (given && PyObject_SetAttrString(object, "uri", uri) != 0) {
        return nullptr;
      }
      const int hasColon = given ? containsColon(uri) : 1;
      if (hasColon < 0) {
        return nullptr;
      }
      const int driverNamed = given && hasColon > 0 ? namesDriver(uri) : 0;
      if (driverNamed < 0) {
        return nullptr;
      }
      if (hasColon) {
        // A `DRIVER:"file"` text is written by the driver it names. Otherwise the target
        // is the mesh's own URI, so its own driver writes it; a mesh that never had a
        // path would be written to a file named "None": refused instead.
        if (!driverNamed && (self(object)->path == nullptr || self(object)->path == Py_None)) {
          PyErr_SetString(PyExc_ValueError, "No valid place to save data");
          return nullptr;
        }
        OwnedRef target = driverNamed ? OwnedRef::borrow(uri) : attribute(object, "uri");
        OwnedRef driverName, path;
        if (!target || !driverAndFile(target.get(), driverName, path)) {
          return nullptr;
        }
        OwnedRef pathBytes = utf8Bytes(path.get());
        OwnedRef driverBytes = pathBytes ? utf8Bytes(driverName.get()) : OwnedRef();
        if (!driverBytes) {
          return nullptr;
        }
        saved = saveThrough([&](MeshAdapter &adapter) {
          return adapter.save(PyBytes_AS_STRING(pathBytes.get()), PyBytes_AS_STRING(driverBytes.get()));
        });
      } else {
        OwnedRef pathBytes = utf8Bytes(uri);
        if (!pathBytes) {
          return nullptr;
        }
        saved = saveThrough([&](MeshAdapter &adapter) { return adapter.save(PyBytes_AS_STRING(pathBytes.get())); });
      }
    }
    if (!saved) {
      return raiseStatusError();
    }
    self(object)->valid = true;
    Py_RETURN_NONE;
  });
}

// ---- load_datasets ----

// Results computed on a mesh often sit in files of their own (a DAT file beside a 2DM mesh):
// their groups join the mesh's, after those it has, and are returned as a list. The path is a
// str or an os.PathLike.
PyObject *meshLoadDatasets(PyObject *object, PyObject *args, PyObject *kwargs) {
  return guarded<PyObject *>(nullptr, [&]() -> PyObject * {
    EngineCall call(asPyMesh(object)->path);
    static const char *const names[] = {"path"};
    PyObject *values[] = {nullptr};
    if (!bindArguments("load_datasets", args, kwargs, names, 1, values)) {
      return nullptr;
    }
    OwnedRef path = OwnedRef::steal(PyOS_FSPath(values[0]));
    if (!path) {
      return nullptr;
    }
    EngineCall file(path.get());
    if (!PyUnicode_Check(path.get())) {
      raiseArgumentType("path", "str", path.get());
      return nullptr;
    }
    OwnedRef pathBytes = utf8Bytes(path.get());
    if (!pathBytes) {
      return nullptr;
    }
    MeshAdapter *adapter = usableAdapter(self(object));
    if (!adapter) {
      recordMissingMesh();
      return raiseStatusError();
    }
    const int before = adapter->groupCount();
    if (!adapter->loadDatasets(PyBytes_AS_STRING(pathBytes.get()))) {
      return raiseStatusError();
    }
    OwnedRef added = OwnedRef::steal(PyList_New(0));
    for (int i = before; added && i < adapter->groupCount(); ++i) {
      OwnedRef group = OwnedRef::steal(newDatasetGroup(object, adapter->group(i)));
      if (!group || PyList_Append(added.get(), group.get()) != 0) {
        return nullptr;
      }
    }
    return added.release();
  });
}

// ---- deep_copy, data_copy ----

bool checkOtherMesh(PyObject *other) { return checkInstanceArgument(other, pyMeshType(), "other"); }

PyObject *meshDeepCopy(PyObject *object, PyObject *other) {
  return guarded<PyObject *>(nullptr, [&]() -> PyObject * {
    if (!checkOtherMesh(other)) {
      return nullptr;
    }
    for (const char *name : {"vertices", "faces", "edges", "projection"}) {
      OwnedRef value = attribute(other, name);
      if (!value || PyObject_SetAttrString(object, name, value.get()) != 0) {
        return nullptr;
      }
    }
    Py_RETURN_NONE;
  });
}

PyObject *meshDataCopy(PyObject *object, PyObject *other) {
  return guarded<PyObject *>(nullptr, [&]() -> PyObject * {
    if (!checkOtherMesh(other)) {
      return nullptr;
    }
    OwnedRef groups = attribute(other, "groups");
    OwnedRef iterator = groups ? OwnedRef::steal(PyObject_GetIter(groups.get())) : OwnedRef();
    if (!iterator) {
      return nullptr;
    }
    while (OwnedRef group = OwnedRef::steal(PyIter_Next(iterator.get()))) {
      OwnedRef copy = OwnedRef::steal(PyObject_CallMethod(object, "add_group", "O", group.get()));
      if (!copy) {
        return nullptr;
      }
    }
    if (PyErr_Occurred()) {
      return nullptr;
    }
    Py_RETURN_NONE;
  });
}

}  // namespace

PyMethodDef pyMeshDatasetMethods[] = {
    {"group", meshGroup, METH_O, "PyMesh.group(self, index)"},
    {"save", keywordMethod(meshSave), METH_VARARGS | METH_KEYWORDS,
     "PyMesh.save(self, unicode uri: str = None, Driver drv: Driver = None)"},
    {"add_group", keywordMethod(meshAddGroup), METH_VARARGS | METH_KEYWORDS, "PyMesh.add_group(self, arg, **kwargs)"},
    {"deep_copy", meshDeepCopy, METH_O, "PyMesh.deep_copy(self, PyMesh other: PyMesh)"},
    {"load_datasets", keywordMethod(meshLoadDatasets), METH_VARARGS | METH_KEYWORDS,
     "PyMesh.load_datasets(self, path)\n\nAppends the dataset groups of a results file (a DAT file, say) to the\n"
     "mesh's groups and returns them as a list. Raises ValueError with MDAL's status name when the\n"
     "file cannot be read."},
    {"data_copy", meshDataCopy, METH_O, "PyMesh.data_copy(self, PyMesh other: PyMesh)"},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef pyMeshDatasetGetSets[] = {
    {"groups", getGroups, nullptr, docs::kGroups, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
