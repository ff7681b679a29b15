// NumPy's C API is a table of function pointers. NumPy's headers reach it through one global
// named PyArray_API; here every call goes through the table of the NumpyApi instance instead, so
// the mesh side and the dataset side each keep their own, as the module's design asks.
#include "numpy_api.hpp"

#include <cstring>

#define NO_IMPORT_ARRAY
#define PY_ARRAY_UNIQUE_SYMBOL zorvane_numpy_header_table
#include "numpy/arrayobject.h"

// Nothing reads these: the headers merely declare them for code that uses the global table.
void **zorvane_numpy_header_table = nullptr;
int zorvane_numpy_header_tablePyArray_RUNTIME_VERSION = 0;

#undef PyArray_API
#define PyArray_API table_

namespace {

// The array module moved from numpy.core to numpy._core in NumPy 2; NumPy 1.26 has only the former.
PyObject *importMultiarrayModule() {
  PyObject *module = PyImport_ImportModule("numpy._core._multiarray_umath");
  if (module == nullptr && PyErr_ExceptionMatches(PyExc_ModuleNotFoundError)) {
    PyErr_Clear();
    module = PyImport_ImportModule("numpy.core._multiarray_umath");
  }
  return module;
}

}  // namespace

int NumpyApi::import_numpy_api() {
  OwnedRef module = OwnedRef::steal(importMultiarrayModule());
  if (!module) {
    return -1;
  }
  OwnedRef capsule = OwnedRef::steal(PyObject_GetAttrString(module.get(), "_ARRAY_API"));
  module.reset();
  if (!capsule) {
    PyErr_SetString(PyExc_AttributeError, "_ARRAY_API not found");
    return -1;
  }
  if (!PyCapsule_CheckExact(capsule.get())) {
    PyErr_SetString(PyExc_RuntimeError, "_ARRAY_API is not PyCapsule object");
    return -1;
  }
  auto **table = static_cast<void **>(PyCapsule_GetPointer(capsule.get(), nullptr));
  if (table == nullptr) {
    PyErr_SetString(PyExc_RuntimeError, "_ARRAY_API is NULL pointer");
    return -1;
  }
  table_ = table;
  // NumPy 2's ABI is a superset of 1.x's for the calls used here, so an older ABI is accepted.
  if (PyArray_GetNDArrayCVersion() > NPY_ABI_VERSION) {
    PyErr_Format(PyExc_RuntimeError, "module compiled against ABI version 0x%x but this version of numpy is 0x%x",
                 static_cast<int>(NPY_ABI_VERSION), static_cast<int>(PyArray_GetNDArrayCVersion()));
    return -1;
  }
  if (PyArray_GetNDArrayCFeatureVersion() < NPY_FEATURE_VERSION) {
    PyErr_Format(PyExc_RuntimeError, "module compiled against API version 0x%x but this version of numpy is 0x%x",
                 static_cast<int>(NPY_FEATURE_VERSION), static_cast<int>(PyArray_GetNDArrayCFeatureVersion()));
    return -1;
  }
  int endianness = PyArray_GetEndianness();
  if (endianness == NPY_CPU_UNKNOWN_ENDIAN) {
    PyErr_SetString(PyExc_RuntimeError, "FATAL: module compiled as unknown endian");
    return -1;
  }
  if (endianness != NPY_CPU_LITTLE) {
    PyErr_SetString(PyExc_RuntimeError,
                    "FATAL: module compiled as little endian, but detected different endianness at runtime");
    return -1;
  }
  return 0;
}

PyTypeObject *NumpyApi::arrayType() const { return &PyArray_Type; }

bool NumpyApi::isArray(PyObject *object) const {
  return table_ != nullptr && PyObject_TypeCheck(object, &PyArray_Type);
}

int NumpyApi::descrConverter(PyObject *typeDescription, PyArray_Descr **descr) const {
  return PyArray_DescrConverter(typeDescription, descr);
}

PyObject *NumpyApi::newFromDescr(PyTypeObject *subtype, PyArray_Descr *descr, int nd, npy_intp *dims, npy_intp *strides,
                                 void *data, int flags, PyObject *obj) const {
  return PyArray_NewFromDescr(subtype, descr, nd, dims, strides, data, flags, obj);
}

PyObject *NumpyApi::newArray(PyTypeObject *subtype, int nd, npy_intp *dims, int type_num, npy_intp *strides, void *data,
                             int itemsize, int flags, PyObject *obj) const {
  return PyArray_New(subtype, nd, dims, type_num, strides, data, itemsize, flags, obj);
}

namespace {

OwnedRef textList(const std::vector<std::string> &texts) {
  OwnedRef list = OwnedRef::steal(PyList_New(static_cast<Py_ssize_t>(texts.size())));
  if (!list) {
    return list;
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    PyObject *text = PyUnicode_FromStringAndSize(texts[i].data(), static_cast<Py_ssize_t>(texts[i].size()));
    if (text == nullptr) {
      return {};
    }
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), text);
  }
  return list;
}

// C order, aligned, writeable: an ordinary array that owns its memory.
constexpr int kNewArrayFlags = 0x501;

}  // namespace

OwnedRef NumpyApi::newStructuredArray(const std::vector<std::string> &names, const std::vector<std::string> &formats,
                                      npy_intp length, bool *descrFailed) const {
  if (descrFailed != nullptr) {
    *descrFailed = false;
  }
  OwnedRef typeDescription = OwnedRef::steal(PyDict_New());
  OwnedRef nameList = textList(names);
  OwnedRef formatList = textList(formats);
  if (!typeDescription || !nameList || !formatList ||
      PyDict_SetItemString(typeDescription.get(), "names", nameList.get()) < 0 ||
      PyDict_SetItemString(typeDescription.get(), "formats", formatList.get()) < 0) {
    return {};
  }
  PyArray_Descr *descr = nullptr;
  if (!descrConverter(typeDescription.get(), &descr)) {
    if (descrFailed != nullptr) {
      *descrFailed = true;
    }
    return {};
  }
  return OwnedRef::steal(newFromDescr(arrayType(), descr, 1, &length, nullptr, nullptr, kNewArrayFlags, nullptr));
}

OwnedRef NumpyApi::newPlaceholder() const {
  npy_intp length = 1;
  OwnedRef array = OwnedRef::steal(newArray(arrayType(), 1, &length, NPY_INT8, nullptr, nullptr, 0, 0, nullptr));
  if (array) {
    *static_cast<npy_int8 *>(PyArray_DATA(reinterpret_cast<PyArrayObject *>(array.get()))) = 0;
  }
  return array;
}

NumpyApi &meshNumpy() {
  static NumpyApi api;
  return api;
}

NumpyApi &datasetNumpy() {
  static NumpyApi api;
  return api;
}

namespace {

// Bytes of a row that lie contiguously from its start: the whole row when its inner dimensions
// are C-contiguous, otherwise its first element only.
npy_intp contiguousRowBytes(PyArrayObject *array, npy_intp itemsize) {
  const int ndim = PyArray_NDIM(array);
  const npy_intp *dims = PyArray_DIMS(array);
  const npy_intp *strides = PyArray_STRIDES(array);
  npy_intp expected = itemsize;
  for (int axis = ndim - 1; axis >= 1; --axis) {
    if (dims[axis] == 0) {
      return 0;
    }
    if (dims[axis] != 1 && strides[axis] != expected) {
      return itemsize;
    }
    expected *= dims[axis];
  }
  return expected;
}

}  // namespace

bool describeArray(PyObject *object, ArrayLayout &layout) {
  auto *array = reinterpret_cast<PyArrayObject *>(object);
  // The descriptor itself, not the `dtype` attribute, which an ndarray subclass could override
  // to describe rows larger than the memory behind them.
  OwnedRef dtype = OwnedRef::borrow(reinterpret_cast<PyObject *>(PyArray_DESCR(array)));
  OwnedRef itemsizeObject = OwnedRef::steal(PyObject_GetAttrString(dtype.get(), "itemsize"));
  if (!itemsizeObject) {
    return false;
  }
  npy_intp itemsize = PyLong_AsSsize_t(itemsizeObject.get());
  if (itemsize < 0 && PyErr_Occurred()) {
    return false;
  }
  OwnedRef names = OwnedRef::steal(PyObject_GetAttrString(dtype.get(), "names"));
  OwnedRef fields = OwnedRef::steal(PyObject_GetAttrString(dtype.get(), "fields"));
  if (!names || !fields) {
    return false;
  }
  layout.ndim = PyArray_NDIM(array);
  layout.rows = layout.ndim > 0 ? PyArray_DIMS(array)[0] : 0;
  layout.row_stride = layout.ndim > 0 ? PyArray_STRIDES(array)[0] : 0;
  layout.row_bytes = layout.ndim > 0 ? contiguousRowBytes(array, itemsize) : itemsize;
  layout.rows_contiguous = layout.ndim < 2 || layout.row_bytes != itemsize || PyArray_DIMS(array)[1] <= 1;
  layout.data = static_cast<char *>(PyArray_DATA(array));
  layout.type_code = OwnedRef::steal(PyObject_GetAttrString(dtype.get(), "str"));
  layout.descr = std::move(dtype);
  if (!layout.type_code) {
    return false;
  }
  layout.field_names = names.get() == Py_None ? OwnedRef() : std::move(names);
  layout.fields = fields.get() == Py_None ? OwnedRef() : std::move(fields);
  return true;
}
