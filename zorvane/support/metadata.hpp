// Metadata the way PyMesh and DatasetGroup both keep it: read as a dict of MDAL's raw bytes,
// written from a dict of str encoded with a codec the caller names, and the argument rules of
// their get_metadata and add_metadata methods.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>
#include <vector>

#include "support/owned_ref.hpp"
#include "support/text.hpp"

// A dict of bytes to bytes of `count` entries, `key(i)` to `value(i)`, in MDAL's order (a later
// equal key overwrites an earlier one). MDAL may answer both texts in one shared buffer, so each
// is copied before the next is asked. Null with an exception when Python runs out of memory.
template <class Key, class Value>
OwnedRef metadataDict(int count, Key &&key, Value &&value) {
  OwnedRef entries = OwnedRef::steal(PyDict_New());
  if (!entries) {
    return OwnedRef();
  }
  for (int i = 0; i < count; ++i) {
    OwnedRef keyBytes = bytesFromText(key(i));
    if (!keyBytes) {
      return OwnedRef();
    }
    OwnedRef valueBytes = bytesFromText(value(i));
    if (!valueBytes || PyDict_SetItem(entries.get(), keyBytes.get(), valueBytes.get()) != 0) {
      return OwnedRef();
    }
  }
  return entries;
}

// Encoded keys and values, each a bytes object without NUL bytes, ready for MDAL as C strings.
using EncodedMetadata = std::vector<std::pair<OwnedRef, OwnedRef>>;

// Encodes every key and value of `entries` (an exact dict of str to str) with the codec
// `encoding` into `encoded`, in the dict's order, so that the caller can hand them all to MDAL
// only once none failed. False with an exception at the first that is no str, that the codec
// cannot encode (it is never altered), or whose bytes hold a NUL, which MDAL would silently cut
// short there: ValueError `nulMessage`. A codec that changes the dict does not change what is
// encoded: the entries are taken from a copy.
bool encodeMetadata(PyObject *entries, const char *encoding, const char *nulMessage, EncodedMetadata &encoded);

// encodeMetadata() for `entries` that may also be None (no entries). The codec is Python code,
// free to release the very mesh the entries are for: callers look their adapter up only once
// this has returned, and hand the adapter the encoded entries.
inline bool encodeEntries(PyObject *entries, const char *encoding, const char *nulMessage, EncodedMetadata &encoded) {
  return entries == nullptr || entries == Py_None || encodeMetadata(entries, encoding, nulMessage, encoded);
}

// `object.method(encoding=encoding)`, as Python code calls str.encode or bytes.decode.
OwnedRef callWithEncoding(PyObject *object, const char *method, PyObject *encoding);
// `entries.get(key)`, decoded with `encoding` when it is true (a non-empty value); otherwise the
// lookup's result unchanged: None for a missing key, b"" for an empty value.
OwnedRef decodedEntry(PyObject *entries, PyObject *key, PyObject *encoding);

// The bound arguments of get_metadata(key, encoding='UTF-8') and of
// add_metadata(key, value, encoding='utf-8'), borrowed; `encoding` may be the default held here.
struct MetadataArguments {
  OwnedRef default_encoding;
  PyObject *key = nullptr;
  PyObject *value = nullptr;
  PyObject *encoding = nullptr;
};
// Binds and type-checks (each argument str or None, in parameter order) the arguments of
// get_metadata and add_metadata; false with TypeError as the interpreter words it.
bool bindGetMetadata(PyObject *args, PyObject *kwargs, MetadataArguments &bound);
bool bindAddMetadata(PyObject *args, PyObject *kwargs, MetadataArguments &bound);
