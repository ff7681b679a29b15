// Geometry import: rows of a NumPy array gathered into one buffer and handed to MDAL in a single
// call. Fields are found by position; before anything is read, every field used is checked to lie
// inside the row with the width the import reads, so no array can make it read past a row or write
// past a buffer. Such arrays are refused with ValueError and never reach MDAL.
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mesh_adapter.hpp"
#include "numpy_api.hpp"

namespace {

// A field of the array's structured type: its name and where it lies.
struct FieldSlot {
  // Copied out of the Python string; setVertices and setEdges match it, and error messages print
  // it.
  std::string name;
  OwnedRef type_code;  // dtype.str of the field, such as "<f8"
  Py_ssize_t offset = 0;
};

// Fills `slots` in the order of dtype.names, so an index into `slots` is the field position that
// checkSlot and the importers work with. The layout must have field names: a null tuple would be
// dereferenced here. On false a Python exception is set and `slots` may be partly filled.
bool readFields(const ArrayLayout &layout, std::vector<FieldSlot> &slots) {
  const Py_ssize_t count = PyTuple_GET_SIZE(layout.field_names.get());
  slots.resize(static_cast<std::size_t>(count));
  for (Py_ssize_t p = 0; p < count; ++p) {
    PyObject *name = PyTuple_GET_ITEM(layout.field_names.get(), p);
    const char *text = PyUnicode_AsUTF8(name);
    // A name that can't be read as UTF-8 leaves `entry` null, so it shares the failure path below.
    // The mapping protocol is used because NumPy hands out dtype.fields as a read-only proxy,
    // which the PyDict functions don't accept.
    PyObject *entry = text != nullptr ? PyObject_GetItem(layout.fields.get(), name) : nullptr;
    OwnedRef owned = OwnedRef::steal(entry);
    if (!owned || !PyTuple_Check(entry) || PyTuple_GET_SIZE(entry) < 2) {
      // A failed lookup or name conversion has already set its own exception; this message is for
      // an entry of the wrong shape.
      if (!PyErr_Occurred()) {
        PyErr_SetString(PyExc_ValueError, "unreadable field description in the array's dtype");
      }
      return false;
    }
    FieldSlot &slot = slots[static_cast<std::size_t>(p)];
    slot.name = text;
    slot.type_code = OwnedRef::steal(PyObject_GetAttrString(PyTuple_GET_ITEM(entry, 0), "str"));
    slot.offset = PyLong_AsSsize_t(PyTuple_GET_ITEM(entry, 1));
    // -1 is also a value PyLong_AsSsize_t can return for a real number, so it counts as failure
    // when an exception goes with it.
    if (!slot.type_code || (slot.offset == -1 && PyErr_Occurred())) {
      return false;
    }
  }
  return true;
}

// Compares the whole type string, byte order included, so ">f8" doesn't match "<f8". Text that
// can't be read counts as no match, and its exception is cleared so that the caller can raise its
// own ValueError.
bool typeCodeIs(PyObject *code, std::initializer_list<const char *> accepted) {
  const char *text = PyUnicode_AsUTF8(code);
  if (text == nullptr) {
    PyErr_Clear();
    return false;
  }
  for (const char *candidate : accepted) {
    if (std::strcmp(text, candidate) == 0) {
      return true;
    }
  }
  return false;
}

constexpr std::initializer_list<const char *> kFloat64 = {"<f8"};
// Unsigned values are let in because they have the same width; readInt32 takes their bits as
// signed, so 0xFFFFFFFF becomes -1.
constexpr std::initializer_list<const char *> kInt32 = {"<i4", "<u4"};

// The field at `position` must be there, of the accepted type, at byte position x width.
bool checkSlot(const std::vector<FieldSlot> &slots, std::size_t position, std::size_t width,
               std::initializer_list<const char *> accepted, const char *typeName, const char *what) {
  // Reached, for instance, when vertices are taken by position from a type with two fields:
  // position 2 doesn't exist.
  if (position >= slots.size()) {
    PyErr_Format(PyExc_ValueError, "%s array has no field at position %zu", what, position);
    return false;
  }
  const FieldSlot &slot = slots[position];
  // The importers compute addresses as position times width and don't use slot.offset, so the two
  // must agree. A float64 at position 2 has to start at byte 16; a padded or reordered layout that
  // puts it at byte 24 is refused.
  if (!typeCodeIs(slot.type_code.get(), accepted) || slot.offset != static_cast<Py_ssize_t>(position * width)) {
    PyErr_Format(PyExc_ValueError, "%s array field '%s' must be %s at byte offset %zu", what, slot.name.c_str(),
                 typeName, position * width);
    return false;
  }
  return true;
}

bool checkRowCount(const ArrayLayout &layout, const char *what) {
  if (layout.ndim < 1) {
    PyErr_Format(PyExc_ValueError, "%s array must have at least one dimension", what);
    return false;
  }
  // Each importer later casts the row count to int for MDAL; this limit keeps that cast from
  // changing the value.
  if (layout.rows > INT_MAX) {
    PyErr_Format(PyExc_ValueError, "%s array has more rows than MDAL can take", what);
    return false;
  }
  return true;
}

// An unstructured array read as 32-bit integers must hold 32-bit integers.
bool checkIntegerElements(const ArrayLayout &layout, const char *what) {
  if (!typeCodeIs(layout.type_code.get(), kInt32)) {
    PyErr_Format(PyExc_ValueError, "%s array must hold 32-bit integers", what);
    return false;
  }
  // Reading steps four bytes from one integer to the next. A Fortran-ordered int32 array of shape
  // (5, 4) has an inner stride of 20 bytes and is refused. The distance between rows may be
  // anything, since row_stride is applied separately.
  if (!layout.rows_contiguous) {
    PyErr_Format(PyExc_ValueError,
                 "%s array rows must lie contiguous in memory (numpy.ascontiguousarray makes such a copy)", what);
    return false;
  }
  return true;
}

// The steps every import takes first: MDAL's status reset, NumPy's C API imported (a failure is
// recorded in the status), `array` made the cached one whatever follows, and its layout read.
bool beginImport(PyObject *array, OwnedRef &cache, ArrayLayout &layout) {
  // The importers judge MDAL's add call by the last status, so one left from earlier work would
  // make a good import look failed.
  MDAL_ResetStatus();
  if (meshNumpy().import_numpy_api() != 0) {
    // This failure travels through MDAL's status instead of a Python exception; the caller gets
    // false with none set.
    PyErr_Clear();
    MDAL_SetStatus(MDAL_LogLevel::Error, MDAL_Status::Err_FailToWriteToDisk, kNumpyImportFailure);
    return false;
  }
  // Comes before any check of the contents, so an array that is refused later has still replaced
  // the one cached before. `array` must already be known to be a NumPy array, because
  // describeArray casts it unchecked.
  cache = OwnedRef::borrow(array);
  return describeArray(array, layout);
}

// Copies the bytes because a row's address need not be a multiple of four.
std::int32_t readInt32(const char *at) {
  std::int32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

}  // namespace

// False can come with a Python exception, with an error in MDAL's status, or with neither, as for
// unstructured arrays and incomplete axis names. A caller has to tell these apart itself.
bool MeshAdapter::setVertices(PyObject *array) {
  ArrayLayout layout;
  if (!beginImport(array, vertex_cache, layout)) {
    return false;
  }
  if (!layout.field_names) {
    return false;  // unstructured: refused with status 0
  }
  std::vector<FieldSlot> slots;
  if (!readFields(layout, slots)) {
    return false;
  }
  // Entry 0 is the field position of X, 1 of Y and 2 of Z. The starting values serve when no field
  // carries an axis name.
  std::size_t position[3] = {0, 1, 2};
  unsigned found = 0;
  for (std::size_t p = 0; p < slots.size(); ++p) {
    const std::string &name = slots[p].name;
    if (name.size() == 1 && name[0] >= 'X' && name[0] <= 'Z') {
      const int axis = name[0] - 'X';
      position[axis] = p;
      // One bit per axis: X sets 1, Y sets 2, Z sets 4. Fields named X and Z alone give 5, which
      // is refused below; all three give 7, in whatever order they stand.
      found |= 1u << axis;
    }
  }
  // Without axis names, the first three fields are taken by position, and just for arrays of three
  // dimensions.
  if (found == 0 && layout.ndim != 3) {
    return false;
  }
  if (found != 0 && found != 7) {
    return false;
  }
  if (!checkRowCount(layout, "vertex")) {
    return false;
  }
  // Despite its name, the loop variable holds a field position, not an axis number.
  for (std::size_t axis : position) {
    if (!checkSlot(slots, axis, sizeof(double), kFloat64, "float64", "vertex")) {
      return false;
    }
  }
  const auto rows = static_cast<std::size_t>(layout.rows);
  std::vector<double> coordinates(3 * rows);
  for (std::size_t i = 0; i < rows; ++i) {
    // The index is made signed because row_stride is negative in a reversed view.
    const char *row = layout.data + static_cast<npy_intp>(i) * layout.row_stride;
    for (std::size_t axis = 0; axis < 3; ++axis) {
      // Interleaves the axes as x, y, z per vertex: the Y value of row 2 lands at index 7.
      std::memcpy(&coordinates[3 * i + axis], row + sizeof(double) * position[axis], sizeof(double));
    }
  }
  MDAL_M_addVertices(mesh_handle, static_cast<int>(rows), coordinates.data());
  return MDAL_LastStatus() == MDAL_Status::None;
}

// Each row holds a vertex count followed by that many indices, with unused slots after them.
// `totalIndices` is the room for all faces together: a triangle and a quad need 7.
bool MeshAdapter::setFaces(PyObject *array, int totalIndices) {
  ArrayLayout layout;
  if (!beginImport(array, face_cache, layout) || !checkRowCount(layout, "face")) {
    return false;
  }
  if (layout.field_names) {
    std::vector<FieldSlot> slots;
    if (!readFields(layout, slots)) {
      return false;
    }
    // Field names play no part here; every field must be a packed 32-bit integer, so that a row
    // can be copied as one block.
    for (std::size_t p = 0; p < slots.size(); ++p) {
      if (!checkSlot(slots, p, sizeof(std::int32_t), kInt32, "a 32-bit integer", "face")) {
        return false;
      }
    }
  } else if (!checkIntegerElements(layout, "face")) {
    return false;
  }
  // Cast to size_t, a negative total would become an enormous buffer size.
  if (totalIndices < 0) {
    PyErr_SetString(PyExc_ValueError, "face array: negative total number of vertex indices");
    return false;
  }
  const auto rows = static_cast<std::size_t>(layout.rows);
  const npy_intp slotsPerRow = layout.row_bytes / static_cast<npy_intp>(sizeof(std::int32_t));
  std::vector<int> sizes(rows);
  std::vector<int> indices(static_cast<std::size_t>(totalIndices));
  std::size_t used = 0;
  for (std::size_t i = 0; i < rows; ++i) {
    const char *row = layout.data + static_cast<npy_intp>(i) * layout.row_stride;
    // A row too short for one integer isn't read; -1 sends it into the refusal below.
    const std::int32_t count = slotsPerRow >= 1 ? readInt32(row) : -1;
    // The count occupies a slot itself. A row of 20 bytes has 5 slots, so a count of 4 fits and 5
    // doesn't.
    if (count < 0 || count >= slotsPerRow) {
      PyErr_Format(PyExc_ValueError, "face %zu: vertex count %d does not fit its row of %zd indices", i,
                   static_cast<int>(count), slotsPerRow > 0 ? slotsPerRow - 1 : 0);
      return false;
    }
    // `used` never exceeds the buffer size, so the subtraction can't wrap. With a total of 7 and 4
    // used, another count of 4 is refused because 3 places remain.
    if (static_cast<std::size_t>(count) > indices.size() - used) {
      PyErr_Format(PyExc_ValueError, "face array holds more vertex indices than the total of %d", totalIndices);
      return false;
    }
    sizes[i] = count;
    // Faces without vertices copy nothing: with every count 0 the index buffer is empty, and
    // no element of it may be named.
    if (count > 0) {
      std::memcpy(indices.data() + used, row + sizeof(std::int32_t),
                  sizeof(std::int32_t) * static_cast<std::size_t>(count));
    }
    // A sum below `totalIndices` isn't refused; the places left over stay 0.
    used += static_cast<std::size_t>(count);
  }
  MDAL_M_addFaces(mesh_handle, static_cast<int>(rows), sizes.data(), indices.data());
  return MDAL_LastStatus() == MDAL_Status::None;
}

bool MeshAdapter::setEdges(PyObject *array) {
  ArrayLayout layout;
  if (!beginImport(array, edge_cache, layout) || !checkRowCount(layout, "edge")) {
    return false;
  }
  std::size_t startPosition = 0;
  std::size_t endPosition = 0;
  if (layout.field_names) {
    std::vector<FieldSlot> slots;
    if (!readFields(layout, slots)) {
      return false;
    }
    for (std::size_t p = 0; p < slots.size(); ++p) {
      if (slots[p].name == "START") {
        startPosition = p;
      } else if (slots[p].name == "END") {
        endPosition = p;
      }
    }
    // Stops at the first failure, so the exception it set isn't overwritten by the second check.
    if (!checkSlot(slots, startPosition, sizeof(std::int32_t), kInt32, "a 32-bit integer", "edge") ||
        !checkSlot(slots, endPosition, sizeof(std::int32_t), kInt32, "a 32-bit integer", "edge")) {
      return false;
    }
  } else if (!checkIntegerElements(layout, "edge")) {
    return false;
  } else if (layout.rows > 0 && layout.row_bytes < static_cast<npy_intp>(sizeof(std::int32_t))) {
    PyErr_SetString(PyExc_ValueError, "edge array rows hold no 32-bit integer");
    return false;
  }
  const auto rows = static_cast<std::size_t>(layout.rows);
  std::vector<int> starts(rows);
  std::vector<int> ends(rows);
  for (std::size_t i = 0; i < rows; ++i) {
    const char *row = layout.data + static_cast<npy_intp>(i) * layout.row_stride;
    starts[i] = readInt32(row + sizeof(std::int32_t) * startPosition);
    ends[i] = readInt32(row + sizeof(std::int32_t) * endPosition);
  }
  MDAL_M_addEdges(mesh_handle, static_cast<int>(rows), starts.data(), ends.data());
  return MDAL_LastStatus() == MDAL_Status::None;
}
