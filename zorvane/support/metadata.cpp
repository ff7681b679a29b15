/*
 * Encodes metadata dicts into byte strings, looks up and decodes single entries, and binds the
 * arguments of the two metadata methods. Failures come back as false or an empty OwnedRef with a
 * Python exception set. Binding leaves bare pointers in the result struct, so the argument objects
 * and that struct must outlive their use.
 */
#include "support/metadata.hpp"

#include <cstddef>
#include <cstring>

#include "support/arguments.hpp"

namespace {

OwnedRef encodeText(PyObject *text, const char *encoding, const char *nulMessage) {
  if (!PyUnicode_Check(text)) {
    PyErr_Format(PyExc_TypeError, "metadata keys and values must be str, not %.200s", Py_TYPE(text)->tp_name);
    return OwnedRef();
  }
  // "~E~" names no error handler: text the codec cannot encode fails instead of being altered.
  // The encoding's result is always bytes: CPython refuses a codec that answers anything else.
  OwnedRef encoded = OwnedRef::steal(PyUnicode_AsEncodedString(text, encoding, "~E~"));
  if (!encoded) {
    return OwnedRef();
  }
  // strlen stops at the first NUL, so differing lengths reveal one inside: the bytes `a\0b`
  // measure 1 against a size of 3. Codecs such as UTF-16, which write ASCII letters with a zero
  // byte, are refused here too.
  if (std::strlen(PyBytes_AS_STRING(encoded.get())) != std::size_t(PyBytes_GET_SIZE(encoded.get()))) {
    PyErr_SetString(PyExc_ValueError, nulMessage);
    return OwnedRef();
  }
  return encoded;
}

}  // namespace

bool encodeMetadata(PyObject *entries, const char *encoding, const char *nulMessage, EncodedMetadata &encoded) {
  // The list holds its own references to the pairs, so they stay valid while codec code runs, even
  // if that code alters the dict.
  OwnedRef items = OwnedRef::steal(PyDict_Items(entries));
  if (!items) {
    return false;
  }
  const Py_ssize_t count = PyList_GET_SIZE(items.get());
  encoded.reserve(std::size_t(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject *item = PyList_GET_ITEM(items.get(), i);
    OwnedRef key = encodeText(PyTuple_GET_ITEM(item, 0), encoding, nulMessage);
    if (!key) {
      return false;
    }
    OwnedRef value = encodeText(PyTuple_GET_ITEM(item, 1), encoding, nulMessage);
    if (!value) {
      return false;
    }
    // Pairs are appended to whatever the vector already holds, and those added before a failure
    // remain in it; only a true result means the set is complete.
    encoded.emplace_back(std::move(key), std::move(value));
  }
  return true;
}

OwnedRef callWithEncoding(PyObject *object, const char *method, PyObject *encoding) {
  OwnedRef bound = OwnedRef::steal(PyObject_GetAttrString(object, method));
  if (!bound) {
    return OwnedRef();
  }
  OwnedRef noArguments = OwnedRef::steal(PyTuple_New(0));
  OwnedRef keywords = OwnedRef::steal(PyDict_New());
  // The encoding travels as a keyword, so the positional tuple stays empty.
  if (!noArguments || !keywords || PyDict_SetItemString(keywords.get(), "encoding", encoding) != 0) {
    return OwnedRef();
  }
  return OwnedRef::steal(PyObject_Call(bound.get(), noArguments.get(), keywords.get()));
}

OwnedRef decodedEntry(PyObject *entries, PyObject *key, PyObject *encoding) {
  OwnedRef found = OwnedRef::steal(PyObject_CallMethod(entries, "get", "O", key));
  if (!found) {
    return OwnedRef();
  }
  // The truth test can itself raise, which gives -1 and must not be read as true.
  const int present = PyObject_IsTrue(found.get());
  if (present < 0) {
    return OwnedRef();
  }
  return present ? callWithEncoding(found.get(), "decode", encoding) : std::move(found);
}

bool bindGetMetadata(PyObject *args, PyObject *kwargs, MetadataArguments &bound) {
  static const char *const names[] = {"key", "encoding"};
  // The default is stored in `bound` and not in a local, because `bound.encoding` is a borrowed
  // pointer that may refer to it after this function returns.
  bound.default_encoding = OwnedRef::steal(PyUnicode_FromString("UTF-8"));
  if (!bound.default_encoding) {
    return false;
  }
  PyObject *values[] = {nullptr, bound.default_encoding.get()};
  if (!bindArguments("get_metadata", args, kwargs, names, 1, values) || !checkStrArgument(values[0], "key") ||
      !checkStrArgument(values[1], "encoding")) {
    return false;
  }
  bound.key = values[0];
  bound.encoding = values[1];
  return true;
}

bool bindAddMetadata(PyObject *args, PyObject *kwargs, MetadataArguments &bound) {
  static const char *const names[] = {"key", "value", "encoding"};
  bound.default_encoding = OwnedRef::steal(PyUnicode_FromString("utf-8"));
  if (!bound.default_encoding) {
    return false;
  }
  PyObject *values[] = {nullptr, nullptr, bound.default_encoding.get()};
  // The || chain stops at the first failure, so the exception reported belongs to the earliest bad
  // argument, and `bound` gets its pointers only after every check has passed.
  if (!bindArguments("add_metadata", args, kwargs, names, 2, values) || !checkStrArgument(values[0], "key") ||
      !checkStrArgument(values[1], "value") || !checkStrArgument(values[2], "encoding")) {
    return false;
  }
  bound.key = values[0];
  bound.value = values[1];
  bound.encoding = values[2];
  return true;
}
