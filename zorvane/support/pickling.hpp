// The pickle protocol is refused by every class: their native handles cannot be rebuilt from state.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "docstrings.hpp"

// The TypeError messages: one for Driver, Datasource and PyMesh, one for DatasetGroup.
inline constexpr char kPicklingRefusal[] = "no default __reduce__ due to non-trivial __cinit__";
inline constexpr char kGroupPicklingRefusal[] =
    "self.thisdata,self.thisptr cannot be converted to a Python object for pickling";

// Serves as __reduce__ (METH_NOARGS) and as __setstate__ (METH_O): raises TypeError(Message).
template <const char *Message>
PyObject *refusePickling(PyObject *, PyObject *) {
  PyErr_SetString(PyExc_TypeError, Message);
  return nullptr;
}

// Method-table entries, ready to put at the end of a class's methods.
#define ZORVANE_PICKLING_REFUSAL_METHODS_WITH(message)                   \
  {"__reduce__", refusePickling<message>, METH_NOARGS, docs::kReduce}, { \
    "__setstate__", refusePickling<message>, METH_O, docs::kSetstate     \
  }
#define ZORVANE_PICKLING_REFUSAL_METHODS ZORVANE_PICKLING_REFUSAL_METHODS_WITH(kPicklingRefusal)
#define ZORVANE_GROUP_PICKLING_REFUSAL_METHODS ZORVANE_PICKLING_REFUSAL_METHODS_WITH(kGroupPicklingRefusal)
