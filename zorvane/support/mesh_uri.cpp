/*
 * Splits a URI text into driver, path and optional mesh name, trying the quoted form first and
 * falling back to a plain split at colons. The quoted parser reports separately whether the form
 * matched and whether a Python call failed, since only a clean mismatch may go on to the fallback.
 */
#include "support/mesh_uri.hpp"

namespace {

OwnedRef substring(PyObject *text, Py_ssize_t start, Py_ssize_t end) {
  return OwnedRef::steal(PyUnicode_Substring(text, start, end));
}

// The quoted form; false (and nothing set) when `text` does not quote its path.
bool splitQuoted(PyObject *text, MeshUriPieces &pieces, bool &failed) {
  failed = false;
  const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
  OwnedRef mark = OwnedRef::steal(PyUnicode_FromString(":\""));
  // The find functions answer -1 for "not found" and -2 for an error; a mark that could not be
  // created is folded into -2.
  const Py_ssize_t open = mark ? PyUnicode_Find(text, mark.get(), 0, length, 1) : -2;
  if (open < 0) {
    failed = open == -2;
    return false;
  }
  const Py_ssize_t close = PyUnicode_FindChar(text, '"', open + 2, length, 1);
  if (close < 0) {
    failed = close == -2;
    return false;
  }
  // After the closing quote comes the end, or a colon and the mesh name.
  if (close + 1 < length && PyUnicode_READ_CHAR(text, close + 1) != ':') {
    return false;
  }
  // For `X:"a:b":m`, open is 1 and close is 6: the driver is [0, 1), the path [3, 6) is `a:b`, and
  // the name starts at 8.
  pieces.driver = substring(text, 0, open);
  pieces.path = pieces.driver ? substring(text, open + 2, close) : OwnedRef();
  if (!pieces.path) {
    failed = true;
    return true;
  }
  if (close + 1 < length) {
    const Py_ssize_t nameStart = close + 2;
    Py_ssize_t nameEnd = PyUnicode_FindChar(text, ':', nameStart, length, 1);
    if (nameEnd == -2) {
      failed = true;
      return true;
    }
    // With a colon after the quote but nothing behind it, the name is an empty str, not null.
    pieces.meshName = substring(text, nameStart, nameEnd < 0 ? length : nameEnd);
    failed = !pieces.meshName;
  }
  return true;
}

}  // namespace

bool splitMeshUri(PyObject *text, MeshUriPieces &pieces) {
  // Drops pieces left from an earlier call, so a missing mesh name reads as null.
  pieces = MeshUriPieces{};
  if (PyUnicode_Check(text)) {
    bool failed = false;
    if (splitQuoted(text, pieces, failed)) {
      return !failed;
    }
    if (failed) {
      return false;
    }
  }
  OwnedRef split = OwnedRef::steal(PyObject_CallMethod(text, "split", "s", ":"));
  OwnedRef list =
      split ? OwnedRef::steal(PySequence_Fast(split.get(), "split() did not return a sequence")) : OwnedRef();
  if (!list) {
    return false;
  }
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(list.get());
  if (count < 2) {
    PyErr_SetString(PyExc_IndexError, "list index out of range");
    return false;
  }
  // The list owns its items, so pieces kept beyond this function need references of their own.
  pieces.driver = OwnedRef::borrow(PySequence_Fast_GET_ITEM(list.get(), 0));
  pieces.path = OwnedRef::steal(PyObject_CallMethod(PySequence_Fast_GET_ITEM(list.get(), 1), "strip", "s", "\""));
  if (!pieces.path) {
    return false;
  }
  if (count > 2) {
    pieces.meshName = OwnedRef::borrow(PySequence_Fast_GET_ITEM(list.get(), 2));
  }
  return true;
}
