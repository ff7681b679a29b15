/*
 * Refuses pickling and unpickling by raising TypeError, with one message shared by the mesh-side
 * pair of functions and another by the group pair.
 */
#include "support/pickling.hpp"

namespace {
constexpr const char *kMeshSideRefusal = "no default __reduce__ due to non-trivial __cinit__";
constexpr const char *kGroupRefusal = "self.thisdata,self.thisptr cannot be converted to a Python object for pickling";
}  // namespace

PyObject *refuseReduce(PyObject *, PyObject *) {
    PyErr_SetString(PyExc_TypeError, kMeshSideRefusal);
    // Null is the C API's failure answer and must accompany the exception just set.
    return nullptr;
}

PyObject *refuseSetstate(PyObject *, PyObject *) {
    PyErr_SetString(PyExc_TypeError, kMeshSideRefusal);
    return nullptr;
}

PyObject *refuseGroupReduce(PyObject *, PyObject *) {
    PyErr_SetString(PyExc_TypeError, kGroupRefusal);
    return nullptr;
}

PyObject *refuseGroupSetstate(PyObject *, PyObject *) {
    PyErr_SetString(PyExc_TypeError, kGroupRefusal);
    return nullptr;
}
