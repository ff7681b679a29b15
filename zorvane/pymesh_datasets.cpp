// PyMesh members that reach the mesh's dataset groups: group lookup, group creation, saving and
// copying. pymesh.cpp merges these tables into the PyMesh type.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

PyMethodDef pyMeshDatasetMethods[] = {
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef pyMeshDatasetGetSets[] = {
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
