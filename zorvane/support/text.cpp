/*
 * Converts between C strings and Python str or bytes, refusing Python text with an embedded NUL
 * because a C string would end there.
 */
#include "support/text.hpp"

#include <cstring>

OwnedRef decodeUtf8(const char *text) {
  if (text == nullptr) {
    text = "";
  }
  // Strict decoding raises UnicodeDecodeError on malformed UTF-8 and puts in no replacement
  // characters.
  return OwnedRef::steal(PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(std::strlen(text)), "strict"));
}

OwnedRef bytesFromText(const char *text) { return OwnedRef::steal(PyBytes_FromString(text != nullptr ? text : "")); }

const char *utf8Text(PyObject *text) {
  if (!PyUnicode_Check(text)) {
    PyErr_Format(PyExc_TypeError, "expected str, %.200s found", Py_TYPE(text)->tp_name);
    return nullptr;
  }
  Py_ssize_t size = 0;
  const char *utf8 = PyUnicode_AsUTF8AndSize(text, &size);
  // A null result already has its exception set and must not reach strlen.
  if (utf8 != nullptr && std::strlen(utf8) != static_cast<std::size_t>(size)) {
    PyErr_SetString(PyExc_ValueError, "embedded null character");
    return nullptr;
  }
  return utf8;
}

const char *bytesText(PyObject *bytes) {
  if (!PyBytes_Check(bytes)) {
    PyErr_Format(PyExc_TypeError, "expected bytes, %.200s found", Py_TYPE(bytes)->tp_name);
    return nullptr;
  }
  // Points into the bytes object's own buffer without copying, so it is valid only while that
  // object lives.
  const char *text = PyBytes_AS_STRING(bytes);
  if (std::strlen(text) != static_cast<std::size_t>(PyBytes_GET_SIZE(bytes))) {
    PyErr_SetString(PyExc_ValueError, "embedded null byte");
    return nullptr;
  }
  return text;
}
