// PyMesh properties over the adapter: counts, driver name, extent, projection and the geometry
// arrays. Getters answer None and setters do nothing once the mesh is not valid.
#include <climits>
#include <cstdint>
#include <cstring>

#include "docstrings.hpp"
#include "mesh_adapter.hpp"
#include "numpy_api.hpp"
#include "pymesh.hpp"
#include "pymesh_members.hpp"
#include "support/arguments.hpp"
#include "support/engine_log.hpp"
#include "support/errors.hpp"
#include "support/text.hpp"

namespace {

MeshAdapter *adapterOf(PyObject *self) { return usableAdapter(asPyMesh(self)); }

template <int (MeshAdapter::*Count)() const>
PyObject *getCount(PyObject *self, void *) {
  MeshAdapter *adapter = adapterOf(self);
  if (adapter == nullptr) {
    Py_RETURN_NONE;
  }
  return PyLong_FromLong((adapter->*Count)());
}

PyObject *getDriverName(PyObject *self, void *) {
  MeshAdapter *adapter = adapterOf(self);
  if (adapter == nullptr) {
    Py_RETURN_NONE;
  }
  return decodeUtf8(adapter->driverName()).release();
}

PyObject *getExtent(PyObject *self, void *) {
  MeshAdapter *adapter = adapterOf(self);
  if (adapter == nullptr) {
    Py_RETURN_NONE;
  }
  double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
  adapter->extent(minX, maxX, minY, maxY);
  return Py_BuildValue("(dddd)", minX, maxX, minY, maxY);
}

PyObject *getProjection(PyObject *self, void *) {
  MeshAdapter *adapter = adapterOf(self);
  if (adapter == nullptr) {
    Py_RETURN_NONE;
  }
  return decodeUtf8(adapter->projection()).release();
}

int setProjection(PyObject *self, PyObject *value, void *) {
  if (value == nullptr) {
    return refuseDelete();
  }
  if (!checkStrArgument(value, "proj")) {
    return -1;
  }
  MeshAdapter *adapter = adapterOf(self);
  if (adapter == nullptr) {
    return 0;
  }
  const char *text = utf8Text(value);
  if (text == nullptr) {
    return -1;
  }
  EngineCall call(asPyMesh(self)->path);
  const int status = adapter->setProjection(text);
  if (status != 0) {
    raiseStatusCodeError(status);
    return -1;
  }
  return 0;
}

template <PyObject *(MeshAdapter::*Export)()>
PyObject *getArray(PyObject *self, void *) {
  MeshAdapter *adapter = adapterOf(self);
  if (adapter == nullptr) {
    Py_RETURN_NONE;
  }
  PyObject *array = guarded<PyObject *>(nullptr, [&] { return (adapter->*Export)(); });
  return array != nullptr ? Py_NewRef(array) : nullptr;
}

// The setters' shared type rule: an ndarray (or subclass); None passes it only on a released
// mesh, where nothing happens, because no import can read an array from None.
bool checkArrayValue(PyObject *value, const char *property) {
  if (value == Py_None || meshNumpy().isArray(value)) {
    return true;
  }
  raiseArgumentType(property, "numpy.ndarray", value);
  return false;
}

// After an import: MDAL may have dropped the mesh's dataset groups, whatever the outcome.
int finishImport(PyObject *self, bool accepted) {
  ++asPyMesh(self)->generation;
  if (accepted) {
    return 0;
  }
  if (!PyErr_Occurred()) {
    raiseStatusError();
  }
  return -1;
}

// The setters' shared steps before an import: deletion refused, the type rule, nothing on a
// released mesh, and None refused there. `import(adapter)` then adds the array's rows.
template <class Import>
int assignArray(PyObject *self, PyObject *value, const char *property, Import &&import) {
  if (value == nullptr) {
    return refuseDelete();
  }
  if (!checkArrayValue(value, property)) {
    return -1;
  }
  MeshAdapter *adapter = adapterOf(self);
  if (adapter == nullptr) {
    return 0;
  }
  if (value == Py_None) {
    raiseArgumentType(property, "numpy.ndarray", value);
    return -1;
  }
  EngineCall call(asPyMesh(self)->path);
  return import(adapter);
}

template <bool (MeshAdapter::*Import)(PyObject *), const char *Property>
int setArray(PyObject *self, PyObject *value, void *) {
  return assignArray(self, value, Property, [&](MeshAdapter *adapter) {
    const bool accepted = guarded<bool>(false, [&] { return (adapter->*Import)(value); });
    return finishImport(self, accepted);
  });
}

// Face rows that list their counts: records of a one-dimensional structured array, or the rows
// of a two-dimensional plain one. In any other shape the rows have no count to sum (a plain
// array of one dimension has numbers for rows): TypeError or IndexError, and nothing is added.
bool hasRowCounts(const ArrayLayout &layout) {
  if (layout.field_names) {
    if (layout.ndim == 1) {
      return true;
    }
    PyErr_Format(PyExc_TypeError, "structured face rows must be one-dimensional, not %d-dimensional", layout.ndim);
    return false;
  }
  if (layout.ndim == 1) {
    OwnedRef scalarType = OwnedRef::steal(PyObject_GetAttrString(layout.descr.get(), "type"));
    if (scalarType && PyType_Check(scalarType.get())) {
      PyErr_Format(PyExc_TypeError, "'%.200s' object is not iterable",
                   reinterpret_cast<PyTypeObject *>(scalarType.get())->tp_name);
    }
    return false;
  }
  if (layout.ndim > 2) {
    PyErr_Format(PyExc_TypeError, "plain face rows must be two-dimensional, not %d-dimensional", layout.ndim);
    return false;
  }
  if (layout.row_bytes == 0) {
    PyErr_SetString(PyExc_IndexError, "index 0 is out of bounds for axis 0 with size 0");
    return false;
  }
  return true;
}

// Whether the rows' leading counts are unsigned 32-bit integers ("u4"): the type of the first
// field, or of the elements of a plain array. A count past 2**31 then adds up as NumPy adds it.
bool countsAreUnsigned(const ArrayLayout &layout) {
  OwnedRef typeCode = OwnedRef::borrow(layout.type_code.get());
  if (layout.field_names && PyTuple_GET_SIZE(layout.field_names.get()) > 0) {
    OwnedRef field =
        OwnedRef::steal(PyObject_GetItem(layout.fields.get(), PyTuple_GET_ITEM(layout.field_names.get(), 0)));
    if (!field || !PyTuple_Check(field.get()) || PyTuple_GET_SIZE(field.get()) < 1) {
      PyErr_Clear();
      return false;
    }
    typeCode = OwnedRef::steal(PyObject_GetAttrString(PyTuple_GET_ITEM(field.get(), 0), "str"));
  }
  const char *text = typeCode ? PyUnicode_AsUTF8(typeCode.get()) : nullptr;
  if (!text) {
    PyErr_Clear();
    return false;
  }
  const std::size_t length = std::strlen(text);
  return length >= 2 && std::strcmp(text + length - 2, "u4") == 0;
}

// The number of vertex indices the face rows list: the sum of each row's leading count. A row's
// own count is checked again, against its row, by the import.
bool faceIndexTotal(PyObject *faces, int &total) {
  ArrayLayout layout;
  if (!describeArray(faces, layout)) {
    return false;
  }
  if (layout.rows == 0 || layout.ndim == 0) {
    // Summing no rows gives a scalar, which has no element 0.
    PyErr_SetString(PyExc_IndexError, "invalid index to scalar variable.");
    return false;
  }
  if (!hasRowCounts(layout)) {
    return false;
  }
  long long sum = 0;
  if (layout.row_bytes >= static_cast<npy_intp>(sizeof(std::int32_t))) {
    const bool isUnsigned = countsAreUnsigned(layout);
    for (npy_intp r = 0; r < layout.rows; ++r) {
      std::uint32_t count;
      std::memcpy(&count, layout.data + r * layout.row_stride, sizeof count);
      sum += isUnsigned ? static_cast<long long>(count) : static_cast<long long>(static_cast<std::int32_t>(count));
    }
  }
  if (sum > INT_MAX || sum < INT_MIN) {
    PyErr_SetString(PyExc_OverflowError, "value too large to convert to int");
    return false;
  }
  total = static_cast<int>(sum);
  return true;
}

int setFaces(PyObject *self, PyObject *value, void *) {
  return assignArray(self, value, "faces", [&](MeshAdapter *adapter) {
    int total = 0;
    if (!faceIndexTotal(value, total)) {
      return -1;
    }
    const bool accepted = guarded<bool>(false, [&] { return adapter->setFaces(value, total); });
    return finishImport(self, accepted);
  });
}

constexpr char kVertices[] = "vertices";
constexpr char kEdges[] = "edges";

}  // namespace

PyGetSetDef pyMeshGeometryGetSets[] = {
    {"vertex_count", getCount<&MeshAdapter::vertexCount>, nullptr, docs::kVertexCount, nullptr},
    {"face_count", getCount<&MeshAdapter::faceCount>, nullptr, docs::kFaceCount, nullptr},
    {"edge_count", getCount<&MeshAdapter::edgeCount>, nullptr, docs::kEdgeCount, nullptr},
    {"largest_face", getCount<&MeshAdapter::largestFace>, nullptr, docs::kLargestFace, nullptr},
    {"projection", getProjection, setProjection, docs::kProjection, nullptr},
    {"extent", getExtent, nullptr, docs::kExtent, nullptr},
    {"driver_name", getDriverName, nullptr, docs::kMeshDriverName, nullptr},
    {"group_count", getCount<&MeshAdapter::groupCount>, nullptr, docs::kGroupCount, nullptr},
    {"vertices", getArray<&MeshAdapter::vertices>, setArray<&MeshAdapter::setVertices, kVertices>, docs::kVertices,
     nullptr},
    {"faces", getArray<&MeshAdapter::faces>, setFaces, docs::kFaces, nullptr},
    {"edges", getArray<&MeshAdapter::edges>, setArray<&MeshAdapter::setEdges, kEdges>, docs::kEdges, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
