// UTF-8 conversions between MDAL's C strings and Python text.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "support/owned_ref.hpp"

// A str decoded strictly from MDAL's UTF-8 text; a null pointer reads as the empty string.
OwnedRef decodeUtf8(const char *text);
// A bytes object of the text up to its first NUL; a null pointer gives b"".
OwnedRef bytesFromText(const char *text);

// The UTF-8 form of a str, valid while `text` lives. Null with TypeError for anything but a str,
// UnicodeEncodeError for lone surrogates, and ValueError for an embedded NUL character (which
// would silently cut the text short on its way into MDAL).
const char *utf8Text(PyObject *text);
// The same for a bytes object (an already encoded name).
const char *bytesText(PyObject *bytes);
