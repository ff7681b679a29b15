// Argument binding and type tests with the interpreter's own messages, shared by every class of the
// module. Each function returns false (or -1) with a Python exception set when it refuses.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <span>

#include "support/owned_ref.hpp"

// Binds `args` and `kwargs` to the parameters `names`, of which the first `required` must be
// given. Each out[i] receives a borrowed reference, or keeps the default the caller put there.
// Keywords that name no parameter are refused, unless `rest` is given: they are then collected
// into a new dict stored there (the `**kwargs` of the signature).
bool bindArguments(const char *function, PyObject *args, PyObject *kwargs, std::span<const char *const> names,
                   std::size_t required, std::span<PyObject *> out, OwnedRef *rest = nullptr);

template <std::size_t N>
bool bindArguments(const char *function, PyObject *args, PyObject *kwargs, const char *const (&names)[N],
                   std::size_t required, PyObject *(&out)[N], OwnedRef *rest = nullptr) {
  return bindArguments(function, args, kwargs, std::span<const char *const>(names), required,
                       std::span<PyObject *>(out), rest);
}

// A METH_VARARGS | METH_KEYWORDS function in the PyCFunction form a method table holds; the
// interpreter calls it with the keyword dict that flag declares.
inline PyCFunction keywordMethod(PyCFunctionWithKeywords function) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

// Refuses any keyword argument, for constructors that take positional arguments only.
bool refuseKeywords(const char *function, PyObject *kwargs);

// The "takes exactly/at least/at most N positional argument(s) (M given)" TypeError.
void raiseArgumentCount(const char *function, bool exact, Py_ssize_t minimum, Py_ssize_t maximum, Py_ssize_t given);

// A parameter declared as `str`: exactly str (no subclass) or None.
bool checkStrArgument(PyObject *value, const char *parameter);
// A parameter declared as a class: an instance of `type` or of a subclass, or None.
bool checkInstanceArgument(PyObject *value, PyTypeObject *type, const char *parameter);
// "Argument '%.200s' has incorrect type (expected %.200s, got %.200s)".
void raiseArgumentType(const char *parameter, const char *expected, PyObject *value);

// "Expected %.16s, got %.200s", for a value stored into a typed slot ("unicode", "dict").
void raiseExpected(const char *expected, PyObject *value);
// A value stored into a str slot: exactly a str, or None; otherwise raiseExpected("unicode", value).
bool checkStrSlot(PyObject *value);
// "Cannot convert %.200s to %.200s".
void raiseCannotConvert(PyObject *value, const char *target);

// Converts to a 32-bit C int: an int (or subclass) directly, another object through its __int__
// (a float is truncated); otherwise TypeError "an integer is required"; out of range OverflowError.
bool toInt32(PyObject *value, int &out);
