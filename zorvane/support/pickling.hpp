// The pickle protocol is refused by every class: their native handles cannot be rebuilt from state.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

// For Driver, Datasource and PyMesh: __reduce__ (METH_NOARGS) and __setstate__ (METH_O).
PyObject *refuseReduce(PyObject *self, PyObject *unused);
PyObject *refuseSetstate(PyObject *self, PyObject *state);
// For DatasetGroup, with its own message.
PyObject *refuseGroupReduce(PyObject *self, PyObject *unused);
PyObject *refuseGroupSetstate(PyObject *self, PyObject *state);

// Method-table entries, ready to put at the end of a class's methods.
#define ZORVANE_PICKLING_REFUSAL_METHODS                                                   \
    {"__reduce__", refuseReduce, METH_NOARGS, nullptr},                                    \
    {"__setstate__", refuseSetstate, METH_O, nullptr}
#define ZORVANE_GROUP_PICKLING_REFUSAL_METHODS                                             \
    {"__reduce__", refuseGroupReduce, METH_NOARGS, nullptr},                               \
    {"__setstate__", refuseGroupSetstate, METH_O, nullptr}
