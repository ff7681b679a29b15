// PyMesh's mesh URI (driver, quoted path, optional mesh name) and its equality by geometry.
#include "docstrings.hpp"
#include "module_state.hpp"
#include "pymesh.hpp"
#include "pymesh_members.hpp"
#include "support/arguments.hpp"
#include "support/errors.hpp"
#include "support/owned_ref.hpp"

namespace {

PyObject *getUri(PyObject *self, void *) {
    PyMeshObject *mesh = asPyMesh(self);
    OwnedRef driver = OwnedRef::steal(PyObject_GetAttrString(self, "driver_name"));
    if (!driver) {
        return nullptr;
    }
    OwnedRef uri = OwnedRef::steal(PyUnicode_FromFormat("%S:\"%S\"", driver.get(), mesh->path));
    if (uri && PyUnicode_Check(mesh->mesh_name) && PyUnicode_GET_LENGTH(mesh->mesh_name) > 0) {
        return PyUnicode_FromFormat("%U:%U", uri.get(), mesh->mesh_name);
    }
    return uri.release();
}

}  // namespace

int setPyMeshUri(PyObject *self, PyObject *value, void *) {
    if (value == nullptr) {
        return refuseDelete();
    }
    OwnedRef colon = OwnedRef::steal(PyUnicode_FromString(":"));
    if (!colon) {
        return -1;
    }
    const int hasColon = PySequence_Contains(value, colon.get());
    if (hasColon <= 0) {
        return hasColon;
    }
    OwnedRef pieces = OwnedRef::steal(PyObject_CallMethod(value, "split", "O", colon.get()));
    if (!pieces) {
        return -1;
    }
    OwnedRef second = OwnedRef::steal(PySequence_GetItem(pieces.get(), 1));
    OwnedRef path = second ? OwnedRef::steal(PyObject_CallMethod(second.get(), "strip", "s", "\"")) : OwnedRef();
    if (!path) {
        return -1;
    }
    if (!checkStrSlot(path.get())) {
        return -1;
    }
    PyMeshObject *mesh = asPyMesh(self);
    replaceField(mesh->path, std::move(path));
    OwnedRef third = OwnedRef::steal(PySequence_GetItem(pieces.get(), 2));
    if (!third) {
        return clearOrdinaryException() ? 0 : -1;  // no mesh name: the URI has no third piece
    }
    if (third.get() == Py_None || PyUnicode_CheckExact(third.get())) {
        replaceField(mesh->mesh_name, std::move(third));
    }
    return 0;
}

PyGetSetDef pyMeshUriGetSets[] = {
    {"uri", getUri, setPyMeshUri, docs::kMeshUri, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject *pyMeshRichCompare(PyObject *self, PyObject *other, int op) {
    if (op != Py_EQ && op != Py_NE) {
        Py_RETURN_NOTIMPLEMENTED;
    }
    OwnedRef numpy = moduleAttribute("npy");
    if (!numpy) {
        return nullptr;
    }
    OwnedRef result;
    for (const char *attribute : {"vertices", "faces", "edges"}) {
        OwnedRef arrayEqual = OwnedRef::steal(PyObject_GetAttrString(numpy.get(), "array_equal"));
        OwnedRef mine = arrayEqual ? OwnedRef::steal(PyObject_GetAttrString(self, attribute)) : OwnedRef();
        OwnedRef theirs = mine ? OwnedRef::steal(PyObject_GetAttrString(other, attribute)) : OwnedRef();
        if (!theirs) {
            return nullptr;
        }
        result = OwnedRef::steal(PyObject_CallFunctionObjArgs(arrayEqual.get(), mine.get(), theirs.get(), nullptr));
        if (!result) {
            return nullptr;
        }
        const int truth = PyObject_IsTrue(result.get());
        if (truth < 0) {
            return nullptr;
        }
        if (!truth) {
            break;
        }
    }
    if (op == Py_EQ) {
        return result.release();
    }
    const int truth = PyObject_IsTrue(result.get());
    return truth < 0 ? nullptr : PyBool_FromLong(!truth);
}
