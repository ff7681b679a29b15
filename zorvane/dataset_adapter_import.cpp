// DatasetAdapter imports: new datasets from NumPy arrays of the layouts the exports produce.
//
// MDAL reads as many values from the buffers as the group's mesh says, whatever the arrays hold,
// so every array is checked against what MDAL and the copy below will read before anything is
// added: its shape, the type and place of each field read, and how its length fits the mesh.
#include "dataset_adapter.hpp"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "numpy_api.hpp"

namespace {

const char *const kBadFields = "Bad field specification in numpy array.";

// What is read from every element of an array: `columns` values of `columnBytes` bytes each, at
// byte offsets 0, columnBytes, ...
struct ElementReading {
  const char *argument;  // the parameter's name, for messages
  int columns;
  std::size_t columnBytes;
};

// A view of one argument array, checked for the reading it is about to get.
struct CheckedArray {
  ArrayLayout layout;
  bool structured = false;
};

bool sameDtype(PyObject *dtype, const char *format) {
  OwnedRef expected = OwnedRef::steal(PyUnicode_FromString(format));
  if (!expected) {
    throw std::bad_alloc();
  }
  PyArray_Descr *descr = nullptr;
  if (datasetNumpy().descrConverter(expected.get(), &descr) != 1) {
    throw std::runtime_error("NumPy cannot describe " + std::string(format));
  }
  OwnedRef expectedDescr = OwnedRef::steal(reinterpret_cast<PyObject *>(descr));
  const int equal = PyObject_RichCompareBool(dtype, expectedDescr.get(), Py_EQ);
  if (equal < 0) {
    PyErr_Clear();
    return false;
  }
  return equal == 1;
}

// True when `dtype` is one of `formats` in the machine's byte order.
bool dtypeIsOneOf(PyObject *dtype, std::initializer_list<const char *> formats) {
  for (const char *format : formats) {
    if (sameDtype(dtype, format)) {
      return true;
    }
  }
  return false;
}

[[noreturn]] void refuse(const std::string &message) { throw std::invalid_argument(message); }

// The field at `position` of the array's dtype: its dtype and byte offset.
std::pair<OwnedRef, Py_ssize_t> fieldAt(const ArrayLayout &layout, Py_ssize_t position) {
  PyObject *name = PyTuple_GET_ITEM(layout.field_names.get(), position);
  // dtype.fields is a read-only mapping of name to (dtype, offset[, title]).
  OwnedRef field = OwnedRef::steal(PyObject_GetItem(layout.fields.get(), name));
  if (!field || !PyTuple_Check(field.get()) || PyTuple_GET_SIZE(field.get()) < 2) {
    PyErr_Clear();
    refuse("unreadable field description in numpy array");
  }
  const Py_ssize_t offset = PyLong_AsSsize_t(PyTuple_GET_ITEM(field.get(), 1));
  if (offset == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    refuse("unreadable field offset in numpy array");
  }
  return {OwnedRef::borrow(PyTuple_GET_ITEM(field.get(), 0)), offset};
}

// Checks that each element of `array` holds what `reading` takes from it: a one-dimensional
// array whose fields (or, without fields, whose elements) are values of `formats`, in order, at
// the offsets read. Only the first `reading.columns` fields are read; there must be exactly that
// many when `exactColumns` is set (values of a group), at least one otherwise (level arrays).
CheckedArray checkArray(PyObject *array, const ElementReading &reading, std::initializer_list<const char *> formats,
                        bool exactColumns) {
  CheckedArray checked;
  if (!describeArray(array, checked.layout)) {
    throw std::runtime_error("numpy array layout could not be read");
  }
  const ArrayLayout &layout = checked.layout;
  const std::string name = reading.argument;
  if (layout.ndim != 1) {
    refuse(name + " must be a one-dimensional array, not of " + std::to_string(layout.ndim) + " dimensions");
  }
  checked.structured = bool(layout.field_names);
  if (checked.structured) {
    const Py_ssize_t fieldCount = PyTuple_GET_SIZE(layout.field_names.get());
    if (exactColumns ? fieldCount != reading.columns : fieldCount < reading.columns) {
      refuse(name + " has " + std::to_string(fieldCount) + " fields where the group has " +
             std::to_string(reading.columns) + " components");
    }
    for (int column = 0; column < reading.columns; ++column) {
      auto [dtype, offset] = fieldAt(layout, column);
      if (offset != Py_ssize_t(column * reading.columnBytes) || !dtypeIsOneOf(dtype.get(), formats)) {
        refuse(name + ": field " + std::to_string(column) + " must be of type " + *formats.begin() +
               " at byte offset " + std::to_string(column * reading.columnBytes));
      }
    }
  } else {
    if (reading.columns != 1 || !dtypeIsOneOf(layout.descr.get(), formats)) {
      refuse(name + " must hold elements of type " + std::string(*formats.begin()));
    }
  }
  if (layout.row_bytes < npy_intp(reading.columns * reading.columnBytes)) {
    refuse(name + " has elements narrower than the " + std::to_string(reading.columns * reading.columnBytes) +
           " bytes read from each");
  }
  return checked;
}

// The values of `checked` gathered into `columns` values per element in element order. An array
// already laid out that way (packed, aligned) is used in place; otherwise it is copied into
// `storage`, element by element (the elements need not be aligned).
template <class Value>
const Value *gather(const CheckedArray &checked, int columns, std::unique_ptr<Value[]> &storage) {
  static const Value empty[2] = {};
  const ArrayLayout &layout = checked.layout;
  const std::size_t elementBytes = std::size_t(columns) * sizeof(Value);
  if (layout.rows == 0) {
    return empty;  // MDAL refuses a null pointer even where it reads nothing
  }
  if (layout.row_stride == npy_intp(elementBytes) &&
      reinterpret_cast<std::uintptr_t>(layout.data) % alignof(Value) == 0) {
    return reinterpret_cast<const Value *>(layout.data);
  }
  storage = std::make_unique_for_overwrite<Value[]>(std::size_t(layout.rows) * columns);
  char *destination = reinterpret_cast<char *>(storage.get());
  for (npy_intp row = 0; row < layout.rows; ++row) {
    std::memcpy(destination + row * elementBytes, layout.data + row * layout.row_stride, elementBytes);
  }
  return storage.get();
}

void checkLength(const CheckedArray &checked, const char *argument, long long expected, const char *what) {
  if (checked.layout.rows != expected) {
    refuse(std::string(argument) + " holds " + std::to_string(checked.layout.rows) + " elements where " +
           std::to_string(expected) + " are needed (" + what + ")");
  }
}

int components(MDAL_DatasetGroupH group) { return MDAL_G_hasScalarData(group) ? 1 : 2; }

// The steps both imports take before their arrays are checked. False when the import ends here,
// `answer` then holding its result: MDAL's status without a group, or for values without fields;
// -1 with a Python exception when NumPy's C API cannot be imported (the status records it) or the
// values' layout cannot be read.
bool readyToImport(MDAL_DatasetGroupH group, PyObject *values, int &answer) {
  if (!group) {
    MDAL_SetStatus(Error, Err_IncompatibleDatasetGroup, "NULL: No Group");
    answer = MDAL_LastStatus();
    return false;
  }
  MDAL_ResetStatus();
  if (DatasetAdapter::import_numpy_api() != 0) {
    MDAL_SetStatus(Error, Err_FailToWriteToDisk, kNumpyImportFailure);
    answer = -1;
    return false;
  }
  ArrayLayout probe;
  if (!describeArray(values, probe)) {
    answer = -1;
    return false;
  }
  if (!probe.field_names) {
    MDAL_SetStatus(Error, Err_UnsupportedElement, kBadFields);
    answer = MDAL_LastStatus();
    return false;
  }
  return true;
}

}  // namespace

long long DatasetAdapter::valuesPerDataset(MDAL_DatasetGroupH group, int location) {
  MDAL_MeshH mesh = MDAL_G_mesh(group);
  switch (location) {
    case DataOnVertices: return MDAL_M_vertexCount(mesh);
    case DataOnFaces: return MDAL_M_faceCount(mesh);
    case DataOnEdges: return MDAL_M_edgeCount(mesh);
    default: return -1;
  }
}

int DatasetAdapter::addValues(PyObject *values, double time) {
  int refusal = 0;
  if (!readyToImport(group_handle, values, refusal)) {
    return refusal;
  }
  const int columns = components(group_handle);
  const CheckedArray checked = checkArray(values, {"data", columns, sizeof(double)}, {"f8"}, true);
  const long long expected = valuesPerDataset(group_handle, MDAL_G_dataLocation(group_handle));
  if (expected >= 0) {
    checkLength(checked, "data", expected, "one per element of the group's location");
  }
  std::unique_ptr<double[]> storage;
  const double *buffer = gather(checked, columns, storage);
  MDAL_G_addDataset(group_handle, time, buffer, nullptr);
  return MDAL_LastStatus();
}

int DatasetAdapter::addValues3D(PyObject *values, PyObject *levelCounts, PyObject *levelValues, double time) {
  int refusal = 0;
  if (!readyToImport(group_handle, values, refusal)) {
    return refusal;
  }
  const int columns = components(group_handle);
  const CheckedArray counts = checkArray(levelCounts, {"level_counts", 1, sizeof(std::int32_t)}, {"u4", "i4"}, false);
  const CheckedArray levels = checkArray(levelValues, {"level_values", 1, sizeof(double)}, {"f8"}, false);
  const CheckedArray checked = checkArray(values, {"data", columns, sizeof(double)}, {"f8"}, true);

  std::unique_ptr<std::int32_t[]> countStorage;
  const std::int32_t *countBuffer = gather(counts, 1, countStorage);
  if (MDAL_G_dataLocation(group_handle) == DataOnVolumes) {
    // MDAL takes one level count per face, as many values as the counts add up to, and one
    // level value more than levels per face; other groups it refuses without reading.
    const long long faces = MDAL_M_faceCount(MDAL_G_mesh(group_handle));
    checkLength(counts, "level_counts", faces, "one per face of the mesh");
    long long volumes = 0;
    for (npy_intp i = 0; i < counts.layout.rows; ++i) {
      if (countBuffer[i] < 0) {
        refuse("level_counts must not be negative");
      }
      volumes += countBuffer[i];
    }
    if (volumes > INT32_MAX) {
      refuse("level_counts add up to more volumes than MDAL can hold");
    }
    checkLength(checked, "data", volumes, "one per volume, the sum of level_counts");
    checkLength(levels, "level_values", volumes + faces, "the volume count plus the face count");
  }
  std::unique_ptr<double[]> levelStorage;
  const double *levelBuffer = gather(levels, 1, levelStorage);
  std::unique_ptr<double[]> valueStorage;
  const double *valueBuffer = gather(checked, columns, valueStorage);

  // A level array without fields is still read, but the status says it was not of the
  // expected layout; MDAL_G_addDataset3D does not reset it.
  if (!counts.structured || !levels.structured) {
    MDAL_SetStatus(Error, Err_UnsupportedElement, kBadFields);
  }
  MDAL_G_addDataset3D(group_handle, time, valueBuffer, countBuffer, levelBuffer);
  return MDAL_LastStatus();
}
