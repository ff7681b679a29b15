// DatasetGroup members over the whole time series: every dataset's time (as hours and as dates),
// the values of a run of datasets in one array, and a dataset's active flags. They come after the
// group's documented members, and read in large blocks without a Python loop.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "dataset_group.hpp"
#include "numpy_api.hpp"
#include "support/arguments.hpp"
#include "support/engine_log.hpp"
#include "support/errors.hpp"
#include "support/owned_ref.hpp"
#include "support/text.hpp"

namespace {

// Elements per MDAL_D_data call: large enough that a results file is read in few requests, small
// enough that a file-backed dataset never stages much more than it hands out.
constexpr int kSeriesBlock = 1 << 16;
constexpr double kMillisecondsPerHour = 3600000.0;

DatasetGroupObject *self(PyObject *object) { return asDatasetGroup(object); }

char *arrayBytes(const OwnedRef &array) {
  return static_cast<char *>(PyArray_DATA(reinterpret_cast<PyArrayObject *>(array.get())));
}

bool numpyReady() { return datasetNumpy().imported() || DatasetAdapter::import_numpy_api() == 0; }

OwnedRef newArray(int nd, npy_intp *dims, int typeNumber) {
  if (!numpyReady()) {
    return {};
  }
  const NumpyApi &numpy = datasetNumpy();
  return OwnedRef::steal(numpy.newArray(numpy.arrayType(), nd, dims, typeNumber, nullptr, nullptr, 0, 0, nullptr));
}

// Reads `count` items of `type` from `dataset` into `destination`, `itemBytes` each, in blocks;
// false when MDAL answers a block short.
bool readBlocks(MDAL_DatasetH dataset, MDAL_DataType type, int count, std::size_t itemBytes, char *destination) {
  for (int start = 0; start < count;) {
    const int n = std::min(kSeriesBlock, count - start);
    if (MDAL_D_data(dataset, start, n, type, destination + std::size_t(start) * itemBytes) != n) {
      return false;
    }
    start += n;
  }
  return true;
}

// After a short read: the status MDAL recorded, or, if it recorded none, a ValueError that says so.
PyObject *raiseShortRead(int index, int count) {
  if (checkLastStatus()) {
    PyErr_Format(PyExc_ValueError, "dataset %d: MDAL gave fewer than its %d values", index, count);
  }
  return nullptr;
}

// The dataset `index` of `group`; null with the status MDAL recorded raised.
MDAL_DatasetH datasetAt(MDAL_DatasetGroupH group, int index) {
  MDAL_DatasetH dataset = MDAL_G_dataset(group, index);
  if (dataset == nullptr && checkLastStatus()) {
    PyErr_Format(PyExc_IndexError, "dataset index %d out of range", index);
  }
  return dataset;
}

double timeOf(MDAL_DatasetGroupH group, int index) { return MDAL_D_time(MDAL_G_dataset(group, index)); }

// ---- times, datetimes ----

PyObject *getTimes(PyObject *object, void *) {
  return guarded<PyObject *>(nullptr, [&]() -> PyObject * {
    MDAL_DatasetGroupH group = nullptr;
    if (!usableGroupHandle(self(object), group)) {
      return nullptr;
    }
    npy_intp count = std::max(0, MDAL_G_datasetCount(group));
    OwnedRef times = newArray(1, &count, NPY_DOUBLE);
    if (!times) {
      return nullptr;
    }
    double *out = reinterpret_cast<double *>(arrayBytes(times));
    for (npy_intp i = 0; i < count; ++i) {
      out[i] = timeOf(group, int(i));
    }
    return times.release();
  });
}

// Milliseconds since 1970 of the ISO 8601 text `reference`, as NumPy reads it.
bool epochMilliseconds(PyObject *reference, std::int64_t &milliseconds) {
  OwnedRef numpy = OwnedRef::steal(PyImport_ImportModule("numpy"));
  OwnedRef date =
      numpy ? OwnedRef::steal(PyObject_CallMethod(numpy.get(), "datetime64", "Os", reference, "ms")) : OwnedRef();
  OwnedRef count = date ? OwnedRef::steal(PyObject_CallMethod(date.get(), "astype", "s", "int64")) : OwnedRef();
  OwnedRef number = count ? OwnedRef::steal(PyNumber_Long(count.get())) : OwnedRef();
  if (!number) {
    return false;
  }
  milliseconds = PyLong_AsLongLong(number.get());
  return !(milliseconds == -1 && PyErr_Occurred());
}

PyObject *getDatetimes(PyObject *object, void *) {
  return guarded<PyObject *>(nullptr, [&]() -> PyObject * {
    MDAL_DatasetGroupH group = nullptr;
    if (!usableGroupHandle(self(object), group)) {
      return nullptr;
    }
    OwnedRef reference = decodeUtf8(MDAL_G_referenceTime(group));
    if (!reference) {
      return nullptr;
    }
    if (PyUnicode_GET_LENGTH(reference.get()) == 0) {
      Py_RETURN_NONE;
    }
    std::int64_t base = 0;
    if (!numpyReady() || !epochMilliseconds(reference.get(), base)) {
      return nullptr;
    }
    OwnedRef unit = OwnedRef::steal(PyUnicode_FromString("M8[ms]"));
    PyArray_Descr *descr = nullptr;
    if (!unit || !datasetNumpy().descrConverter(unit.get(), &descr)) {
      return nullptr;
    }
    npy_intp count = std::max(0, MDAL_G_datasetCount(group));
    OwnedRef dates = OwnedRef::steal(
        datasetNumpy().newFromDescr(datasetNumpy().arrayType(), descr, 1, &count, nullptr, nullptr, 0, nullptr));
    if (!dates) {
      return nullptr;
    }
    // The engine keeps every time as whole milliseconds; NaT where no date can be told.
    constexpr std::int64_t notATime = std::numeric_limits<std::int64_t>::min();
    constexpr double reach = 9.0e18;
    std::int64_t *out = reinterpret_cast<std::int64_t *>(arrayBytes(dates));
    for (npy_intp i = 0; i < count; ++i) {
      const double offset = std::round(timeOf(group, int(i)) * kMillisecondsPerHour);
      const bool representable =
          std::isfinite(offset) && std::fabs(offset) < reach && std::fabs(double(base) + offset) < reach;
      out[i] = representable ? base + std::int64_t(offset) : notATime;
    }
    return dates.release();
  });
}

// ---- values ----

struct ValueLayout {
  MDAL_DataType type;
  int components;  // 1 for scalars, 2 for vectors (x, y)
};

bool valueLayout(MDAL_DatasetGroupH group, ValueLayout &layout) {
  const bool scalar = MDAL_G_hasScalarData(group);
  layout.components = scalar ? 1 : 2;
  switch (MDAL_G_dataLocation(group)) {
    case DataOnVertices:
    case DataOnFaces:
    case DataOnEdges: layout.type = scalar ? SCALAR_DOUBLE : VECTOR_2D_DOUBLE; return true;
    case DataOnVolumes: layout.type = scalar ? SCALAR_VOLUMES_DOUBLE : VECTOR_2D_VOLUMES_DOUBLE; return true;
    default: PyErr_SetString(PyExc_ValueError, "Invalid Dataset"); return false;
  }
}

PyObject *groupValues(PyObject *object, PyObject *args, PyObject *kwargs) {
  return guarded<PyObject *>(nullptr, [&]() -> PyObject * {
    static const char *const names[] = {"start", "stop"};
    PyObject *values[] = {nullptr, Py_None};
    int start = 0;
    if (!bindArguments("values", args, kwargs, names, 0, values) || (values[0] && !toInt32(values[0], start))) {
      return nullptr;
    }
    int stop = 0;
    if (values[1] != Py_None && !toInt32(values[1], stop)) {
      return nullptr;
    }
    EngineCall call(groupSubject(object));
    // The conversions may run Python code (__index__) that closes the mesh owning the group.
    if (!usableGroupAdapter(self(object))) {
      return nullptr;
    }
    MDAL_DatasetGroupH group = self(object)->thisptr;
    if (values[1] == Py_None) {
      stop = MDAL_G_datasetCount(group);
    }
    ValueLayout layout{};
    if (!valueLayout(group, layout)) {
      return nullptr;
    }
    MDAL_ResetStatus();
    std::vector<MDAL_DatasetH> datasets;
    for (int index = start; index < stop; ++index) {
      MDAL_DatasetH dataset = datasetAt(group, index);
      if (dataset == nullptr) {
        return nullptr;
      }
      datasets.push_back(dataset);
    }
    const long long perDataset = DatasetAdapter::valuesPerDataset(group, MDAL_G_dataLocation(group));
    const int count = datasets.empty() ? int(std::max(0LL, perDataset)) : MDAL_D_valueCount(datasets.front());
    for (std::size_t i = 0; i < datasets.size(); ++i) {
      if (MDAL_D_valueCount(datasets[i]) != count) {
        PyErr_Format(PyExc_ValueError,
                     "datasets %d and %d hold different numbers of values: read them one by one with data()", start,
                     start + int(i));
        return nullptr;
      }
    }
    npy_intp dims[3] = {npy_intp(datasets.size()), count, 2};
    OwnedRef array = newArray(layout.components == 1 ? 2 : 3, dims, NPY_DOUBLE);
    if (!array) {
      return nullptr;
    }
    const std::size_t itemBytes = sizeof(double) * std::size_t(layout.components);
    char *row = arrayBytes(array);
    for (std::size_t i = 0; i < datasets.size(); ++i, row += itemBytes * std::size_t(count)) {
      if (!readBlocks(datasets[i], layout.type, count, itemBytes, row)) {
        return raiseShortRead(start + int(i), count);
      }
    }
    if (!checkLastStatus()) {
      return nullptr;
    }
    return array.release();
  });
}

// ---- active ----

// What `active` and `inactive` share: binds `index`, checks the group, finds its dataset, and
// calls `read(dataset, index, faces)` when the dataset has active flags (one per face of the mesh,
// whatever the group's location); None when it has none.
template <typename Read>
PyObject *readFlags(PyObject *object, PyObject *args, PyObject *kwargs, const char *function, Read read) {
  return guarded<PyObject *>(nullptr, [&]() -> PyObject * {
    static const char *const names[] = {"index"};
    PyObject *values[] = {nullptr};
    int index = 0;
    if (!bindArguments(function, args, kwargs, names, 1, values) || !toInt32(values[0], index)) {
      return nullptr;
    }
    EngineCall call(groupSubject(object));
    if (!usableGroupAdapter(self(object))) {
      return nullptr;
    }
    MDAL_DatasetGroupH group = self(object)->thisptr;
    MDAL_ResetStatus();
    MDAL_DatasetH dataset = datasetAt(group, index);
    if (dataset == nullptr) {
      return nullptr;
    }
    if (!MDAL_D_hasActiveFlagCapability(dataset)) {
      Py_RETURN_NONE;
    }
    return read(dataset, index, std::max(0, MDAL_M_faceCount(MDAL_G_mesh(group))));
  });
}

// Flags per MDAL_D_data call of `active` and `inactive`: a block that stays in the first-level
// cache, so that the flags of a large mesh are never held twice (as integers and as the result).
constexpr int kFlagBlock = 4096;

PyObject *groupActive(PyObject *object, PyObject *args, PyObject *kwargs) {
  return readFlags(object, args, kwargs, "active", [](MDAL_DatasetH dataset, int index, int count) -> PyObject * {
    npy_intp length = count;
    OwnedRef active = newArray(1, &length, NPY_BOOL);
    if (!active) {
      return nullptr;
    }
    npy_bool *out = reinterpret_cast<npy_bool *>(arrayBytes(active));
    std::int32_t flags[kFlagBlock];
    for (int start = 0; start < count;) {
      const int n = std::min(kFlagBlock, count - start);
      if (MDAL_D_data(dataset, start, n, ACTIVE_INTEGER, flags) != n) {
        return raiseShortRead(index, count);
      }
      for (int i = 0; i < n; ++i) {
        out[start + i] = flags[i] != 0;
      }
      start += n;
    }
    if (!checkLastStatus()) {
      return nullptr;
    }
    return active.release();
  });
}

// ---- inactive ----

// A dataset whose faces are all active is checked block by block without touching memory of its
// own: the result grows only by the inactive faces.

// The zero flags among `flags[0, n)`, counted in sixteen independent sums: the compiler makes
// them four vector registers, so the loop is not held up by one chain of additions.
int countZeros(const std::int32_t *flags, int n) {
  constexpr int kLanes = 16;
  int sums[kLanes] = {};
  int i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    for (int lane = 0; lane < kLanes; ++lane) {
      sums[lane] += flags[i + lane] == 0;
    }
  }
  int zeros = 0;
  for (; i < n; ++i) {
    zeros += flags[i] == 0;
  }
  for (int lane = 0; lane < kLanes; ++lane) {
    zeros += sums[lane];
  }
  return zeros;
}

PyObject *groupInactive(PyObject *object, PyObject *args, PyObject *kwargs) {
  return readFlags(object, args, kwargs, "inactive", [](MDAL_DatasetH dataset, int index, int count) -> PyObject * {
    std::vector<std::int64_t> inactive;
    std::int32_t flags[kFlagBlock];
    for (int start = 0; start < count;) {
      const int n = std::min(kFlagBlock, count - start);
      if (MDAL_D_data(dataset, start, n, ACTIVE_INTEGER, flags) != n) {
        return raiseShortRead(index, count);
      }
      // Looked for first, in a loop the compiler vectorises: most blocks have no inactive face.
      const int zeros = countZeros(flags, n);
      for (int i = 0, left = zeros; left > 0 && i < n; ++i) {
        if (flags[i] == 0) {
          inactive.push_back(start + i);
          --left;
        }
      }
      start += n;
    }
    if (!checkLastStatus()) {
      return nullptr;
    }
    npy_intp length = npy_intp(inactive.size());
    OwnedRef faces = newArray(1, &length, NPY_INT64);
    if (!faces) {
      return nullptr;
    }
    std::copy(inactive.begin(), inactive.end(), reinterpret_cast<std::int64_t *>(arrayBytes(faces)));
    return faces.release();
  });
}

}  // namespace

PyMethodDef datasetGroupSeriesMethods[] = {
    {"values", keywordMethod(groupValues), METH_VARARGS | METH_KEYWORDS,
     "DatasetGroup.values(self, start=0, stop=None)\n\n"
     "The values of datasets start to stop - 1 (stop None: to the last) in one float64 array of\n"
     "shape (datasets, values), or (datasets, values, 2) for vectors (x, y). Raises ValueError with\n"
     "MDAL's status name for an index the group has no dataset for."},
    {"active", keywordMethod(groupActive), METH_VARARGS | METH_KEYWORDS,
     "DatasetGroup.active(self, index)\n\n"
     "The active (wet) flags of dataset `index`, one bool per face of the mesh, or None when the\n"
     "dataset has none. Raises ValueError with MDAL's status name for an index the group has no\n"
     "dataset for."},
    {"inactive", keywordMethod(groupInactive), METH_VARARGS | METH_KEYWORDS,
     "DatasetGroup.inactive(self, index)\n\n"
     "The indices of the faces dataset `index` flags inactive (dry), ascending, as an int64 array\n"
     "(empty when every face is active), or None when the dataset has no active flags. Cheaper\n"
     "than active(index) when few faces are inactive. Raises ValueError with MDAL's status name\n"
     "for an index the group has no dataset for."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef datasetGroupSeriesGetSets[] = {
    {"times", getTimes, nullptr, "The time of every dataset of the group, in hours, as a float64 array.", nullptr},
    {"datetimes", getDatetimes, nullptr,
     "The time of every dataset as a datetime64[ms] array, counted from the group's reference\n"
     "time; None when the group has no reference time.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
