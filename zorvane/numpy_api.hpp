// NumPy's array C API, reached through a table of function pointers that NumPy exports as a
// capsule. The mesh side and the dataset side each keep their own table, each filled by its own
// import; the module runs unchanged on NumPy 1.26 and 2.x.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <vector>

#include "numpy/ndarraytypes.h"
#include "support/owned_ref.hpp"

class NumpyApi {
 public:
  // NumPy's standard import with its ABI, feature-version and byte-order checks. Returns 0, or
  // -1 with a Python exception set. May be called any number of times.
  int import_numpy_api();
  bool imported() const { return table_ != nullptr; }

  PyTypeObject *arrayType() const;
  // An instance of numpy.ndarray or of a subclass.
  bool isArray(PyObject *object) const;

  int descrConverter(PyObject *typeDescription, PyArray_Descr **descr) const;
  // Steals `descr`, as NumPy does.
  PyObject *newFromDescr(PyTypeObject *subtype, PyArray_Descr *descr, int nd, npy_intp *dims, npy_intp *strides,
                         void *data, int flags, PyObject *obj) const;
  PyObject *newArray(PyTypeObject *subtype, int nd, npy_intp *dims, int type_num, npy_intp *strides, void *data,
                     int itemsize, int flags, PyObject *obj) const;

  // A one-dimensional array of `length` rows of the structured type {"names": names,
  // "formats": formats}, owning its memory. The descriptor failure is reported through
  // `descrFailed` (when given) so callers can record their own status; either way null with a
  // Python exception set on failure.
  OwnedRef newStructuredArray(const std::vector<std::string> &names, const std::vector<std::string> &formats,
                              npy_intp length, bool *descrFailed = nullptr) const;
  // The one-element int8 array answered where no real result can be made; its value is 0.
  OwnedRef newPlaceholder() const;

 private:
  void **table_ = nullptr;
};

// The message an adapter records in MDAL's status when it cannot import NumPy's C API.
inline constexpr const char *kNumpyImportFailure = "Could not import numpy.core.multiarray.";

// The mesh side's table (MeshAdapter, PyMesh) and the dataset side's (DatasetAdapter).
NumpyApi &meshNumpy();
NumpyApi &datasetNumpy();

// Row layout of an array, read from its descriptor's Python-level attributes so that it does not
// depend on the NumPy version's descriptor struct.
struct ArrayLayout {
  int ndim = 0;
  npy_intp rows = 0;            // length of the first dimension (0 for a 0-d array)
  npy_intp row_stride = 0;      // stride of the first dimension
  npy_intp row_bytes = 0;       // bytes that may be read from each row
  bool rows_contiguous = true;  // each row's elements lie one after another (C order)
  char *data = nullptr;
  OwnedRef descr;        // the array's own descriptor (never an overridable `dtype` attribute)
  OwnedRef type_code;    // dtype.str, such as "<f8" or "|V24"
  OwnedRef field_names;  // tuple of field names in order, or null for an unstructured type
  OwnedRef fields;       // dtype.fields (dict), or null
};
// Fills `layout` from a NumPy array; false with a Python exception on failure.
bool describeArray(PyObject *array, ArrayLayout &layout);
