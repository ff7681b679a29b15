// DatasetGroup data methods: reading datasets and their vertical structure, appending datasets
// from arrays, and closing the group's edit mode.
#include "dataset_group.hpp"

#include "numpy_api.hpp"
#include "support/arguments.hpp"
#include "support/errors.hpp"
#include "support/owned_ref.hpp"

namespace {

DatasetGroupObject *self(PyObject *object) { return asDatasetGroup(object); }

bool toTime(PyObject *value, double &time) {
  if (!value) {
    time = 0.0;
    return true;
  }
  time = PyFloat_AsDouble(value);
  // PyFloat_AsDouble() returns -1.0 on failure, but -1.0 is also a valid time. Only the value
  // together with a pending exception means failure, so a caller passing -1.0 is accepted.
  return !(time == -1.0 && PyErr_Occurred());
}

bool checkArrayArgument(PyObject *value) {
  // The array test needs NumPy's C API, so it is imported first when that has not happened yet. A
  // failed import leaves its exception for the caller.
  if (!datasetNumpy().imported() && DatasetAdapter::import_numpy_api() != 0) {
    return false;
  }
  if (datasetNumpy().isArray(value)) {
    return true;
  }
  raiseCannotConvert(value, "numpy.ndarray");
  return false;
}

// The index argument, 0 when it was not given.
bool toIndex(PyObject *value, int &index) {
  // The index is set before the conversion, so an omitted argument selects the first dataset.
  index = 0;
  return !value || toInt32(value, index);
}

PyObject *groupSave(PyObject *object, PyObject *) {
  return guarded<PyObject *>(nullptr, [&]() -> PyObject * {
    EngineCall call(groupSubject(object));
    MDAL_DatasetGroupH handle = nullptr;
    if (!usableGroupHandle(self(object), handle)) {
      return nullptr;
    }
    // A detached group's null handle reaches this call too, and the status test after it reports
    // the outcome.
    MDAL_G_closeEditMode(handle);
    if (!checkLastStatus()) {
      return nullptr;
    }
    Py_RETURN_NONE;
  });
}

PyObject *groupAddData(PyObject *object, PyObject *args, PyObject *kwargs) {
  return guarded<PyObject *>(nullptr, [&]() -> PyObject * {
    EngineCall call(groupSubject(object));
    static const char *const names[] = {"data", "time"};
    PyObject *values[] = {nullptr, nullptr};
    double time = 0.0;
    // Only the first name is required. An omitted time stays null in `values`, and toTime() turns
    // it into 0.0.
    if (!bindArguments("add_data", args, kwargs, names, 1, values) || !toTime(values[1], time)) {
      return nullptr;
    }
    PyObject *data = values[0];
    DatasetAdapter *adapter = usableGroupAdapter(self(object));
    if (!adapter) {
      return nullptr;
    }
    MDAL_DatasetGroupH handle = self(object)->thisptr;
    const int location = MDAL_G_dataLocation(handle);
    if (location == DataInvalidLocation) {
      PyErr_SetString(PyExc_ValueError, "Invalid Dataset");
      return nullptr;
    }
    const long long required = DatasetAdapter::valuesPerDataset(handle, location);
    // A negative count means MDAL reads no 2D values at this location, as with volumes, so there
    // is no length to compare. Otherwise the lengths must match exactly: with data on the vertices
    // of a 100-vertex mesh, 100 elements pass and 99 are refused.
    if (required >= 0) {
      // PyObject_Size() accepts anything with a length, so a list of the right length gets past
      // this test and is refused by checkArrayArgument() below.
      const Py_ssize_t length = PyObject_Size(data);
      if (length < 0) {
        return nullptr;
      }
      if (length != required) {
        PyErr_SetString(PyExc_ValueError, "Invalid Dataset");
        return nullptr;
      }
    }
    if (!checkArrayArgument(data)) {
      return nullptr;
    }
    // Taking the length may run Python code (an array subclass's __len__) that closes the
    // mesh owning this group.
    adapter = usableGroupAdapter(self(object));
    if (!adapter) {
      return nullptr;
    }
    // A negative answer means a Python exception is already set. The short circuit then skips the
    // status test, which could replace that exception.
    if (adapter->addValues(data, time) < 0 || !checkLastStatus()) {
      return nullptr;
    }
    Py_RETURN_NONE;
  });
}

PyObject *groupData(PyObject *object, PyObject *args, PyObject *kwargs) {
  return guarded<PyObject *>(nullptr, [&]() -> PyObject * {
    EngineCall call(groupSubject(object));
    static const char *const names[] = {"index"};
    PyObject *values[] = {nullptr};
    int index = 0;
    if (!bindArguments("data", args, kwargs, names, 0, values) || !toIndex(values[0], index)) {
      return nullptr;
    }
    DatasetAdapter *adapter = usableGroupAdapter(self(object));
    if (!adapter) {
      return nullptr;
    }
    OwnedRef result = adapter->exportValues(index);
    // A non-null result is not yet a success: when MDAL cannot give the values the export returns
    // a placeholder, and only the status tells the two apart.
    if (!result || !checkLastStatus()) {
      return nullptr;
    }
    return result.release();
  });
}

PyObject *groupDatasetTime(PyObject *object, PyObject *argument) {
  return guarded<PyObject *>(nullptr, [&]() -> PyObject * {
    int index = 0;
    // The index is converted before the handle is tested, because the conversion may run Python
    // code that closes the mesh. No such code runs between the test and MDAL's use of the handle.
    if (!toInt32(argument, index)) {
      return nullptr;
    }
    MDAL_DatasetGroupH handle = nullptr;
    if (!usableGroupHandle(self(object), handle)) {
      return nullptr;
    }
    // The status is not tested here, so an index without a dataset gives whatever time MDAL
    // answers for it instead of raising.
    return PyFloat_FromDouble(MDAL_D_time(MDAL_G_dataset(handle, index)));
  });
}

PyObject *groupVolumetric(PyObject *object, PyObject *args, PyObject *kwargs) {
  return guarded<PyObject *>(nullptr, [&]() -> PyObject * {
    EngineCall call(groupSubject(object));
    static const char *const names[] = {"index"};
    PyObject *values[] = {nullptr};
    if (!bindArguments("volumetric", args, kwargs, names, 0, values)) {
      return nullptr;
    }
    DatasetAdapter *adapter = usableGroupAdapter(self(object));
    if (!adapter) {
      return nullptr;
    }
    if (MDAL_G_dataLocation(self(object)->thisptr) != DataOnVolumes) {
      PyErr_SetString(PyExc_ValueError, "Group has no data on volumes");
      return nullptr;
    }
    // The index is converted before each export, as the exports are separate requests. Each
    // export resets MDAL's status, so each is tested on its own: a failed one would otherwise
    // hide behind a later success and hand out its placeholder as if it were the array.
    OwnedRef arrays[3];
    using Export = OwnedRef (DatasetAdapter::*)(int) const;
    // This is the order in which the arrays are requested, not the order of the result. The tuple
    // at the end puts level counts first, then level values, then the face-to-volume array, hence
    // its indices 1, 2, 0.
    const Export exports[3] = {&DatasetAdapter::exportFaceToVolume, &DatasetAdapter::exportLevelCounts,
                               &DatasetAdapter::exportLevelValues};
    for (int i = 0; i < 3; ++i) {
      int index = 0;
      if (!toIndex(values[0], index)) {
        return nullptr;
      }
      // The conversion may run Python code (__index__) that closes the mesh owning the group.
      adapter = usableGroupAdapter(self(object));
      if (!adapter) {
        return nullptr;
      }
      arrays[i] = (adapter->*exports[i])(index);
      if (!arrays[i] || !checkLastStatus()) {
        return nullptr;
      }
    }
    // PyTuple_Pack() takes references of its own, so the three held in `arrays` are released as
    // usual on return.
    return PyTuple_Pack(3, arrays[1].get(), arrays[2].get(), arrays[0].get());
  });
}

PyObject *groupAddVolumetric(PyObject *object, PyObject *args, PyObject *kwargs) {
  return guarded<PyObject *>(nullptr, [&]() -> PyObject * {
    EngineCall call(groupSubject(object));
    static const char *const names[] = {"data", "level_counts", "level_values", "time"};
    PyObject *values[] = {nullptr, nullptr, nullptr, nullptr};
    double time = 0.0;
    if (!bindArguments("add_volumetric", args, kwargs, names, 3, values) || !toTime(values[3], time)) {
      return nullptr;
    }
    // The arrays are checked in parameter order, so the first unsuitable one is reported.
    for (int i = 0; i < 3; ++i) {
      if (!checkArrayArgument(values[i])) {
        return nullptr;
      }
    }
    // The adapter is fetched only after the arguments are converted, since converting the time may
    // run Python code that closes the mesh.
    DatasetAdapter *adapter = usableGroupAdapter(self(object));
    if (!adapter) {
      return nullptr;
    }
    // How the three lengths fit together is checked in addValues3D(). For a volume group on a mesh
    // of two faces with level counts 3 and 1, it needs 3 + 1 = 4 values and 4 + 2 = 6 level
    // values.
    if (adapter->addValues3D(values[0], values[1], values[2], time) < 0 || !checkLastStatus()) {
      return nullptr;
    }
    Py_RETURN_NONE;
  });
}

}  // namespace

// readyDatasetGroupType() copies these entries into the type's method list and finds their end by
// the null name, so the last row must stay last.
PyMethodDef datasetGroupDataMethods[] = {
    {"save", groupSave, METH_NOARGS, "DatasetGroup.save(self)"},
    {"add_data", keywordMethod(groupAddData), METH_VARARGS | METH_KEYWORDS,
     "DatasetGroup.add_data(self, data: npy.ndarray, double time: float = 0)"},
    {"data", keywordMethod(groupData), METH_VARARGS | METH_KEYWORDS, "DatasetGroup.data(self, index=0)"},
    {"dataset_time", groupDatasetTime, METH_O, "DatasetGroup.dataset_time(self, index)"},
    {"volumetric", keywordMethod(groupVolumetric), METH_VARARGS | METH_KEYWORDS,
     "DatasetGroup.volumetric(self, index: int = 0)"},
    {"add_volumetric", keywordMethod(groupAddVolumetric), METH_VARARGS | METH_KEYWORDS,
     "DatasetGroup.add_volumetric(self, data: npy.ndarray, level_counts: npy.ndarray, level_values: npy.ndarray, "
     "double time: float = 0)"},
    {nullptr, nullptr, 0, nullptr},
};
