// PyMesh metadata: undecoded bytes on the way out, text encoded with a named codec on the way in.
#include "mesh_adapter.hpp"
#include "pymesh.hpp"
#include "pymesh_members.hpp"
#include "support/arguments.hpp"
#include "support/errors.hpp"
#include "support/owned_ref.hpp"
#include "support/text.hpp"

namespace {

PyObject *getMetadata(PyObject *self, void *) {
    MeshAdapter *adapter = usableAdapter(asPyMesh(self));
    if (adapter == nullptr) {
        Py_RETURN_NONE;  // released: there is no mesh to ask
    }
    if (adapter->handle() == nullptr) {
        return PyDict_New();  // no MDAL mesh, so no metadata; a dict keeps get_metadata working
    }
    return guarded<PyObject *>(nullptr, [&] { return adapter->metadata().release(); });
}

// Hands `entries` (a dict of str to str, or None) to the adapter; raises for any failure.
bool writeEntries(MeshAdapter *adapter, PyObject *entries, const char *encoding) {
    const int status = guarded<int>(-1, [&] { return adapter->setMetadata(entries, encoding); });
    if (status < 0) {
        return false;
    }
    if (status != 0) {
        raiseStatusError();
        return false;
    }
    return true;
}

int setMetadata(PyObject *self, PyObject *value, void *) {
    if (value == nullptr) {
        return refuseDelete();
    }
    if (value != Py_None && !PyDict_CheckExact(value)) {
        raiseExpected("dict", value);
        return -1;
    }
    MeshAdapter *adapter = usableAdapter(asPyMesh(self));
    if (adapter == nullptr) {
        return 0;
    }
    return writeEntries(adapter, value, "utf-8") ? 0 : -1;
}

// Calls `object.method(encoding=encoding)`.
OwnedRef callWithEncoding(PyObject *object, const char *method, PyObject *encoding) {
    OwnedRef bound = OwnedRef::steal(PyObject_GetAttrString(object, method));
    OwnedRef keywords = bound ? OwnedRef::steal(PyDict_New()) : OwnedRef();
    OwnedRef noArguments = keywords ? OwnedRef::steal(PyTuple_New(0)) : OwnedRef();
    if (!noArguments || PyDict_SetItemString(keywords.get(), "encoding", encoding) < 0) {
        return {};
    }
    return OwnedRef::steal(PyObject_Call(bound.get(), noArguments.get(), keywords.get()));
}

PyObject *getMetadataEntry(PyObject *self, PyObject *args, PyObject *kwargs) {
    static const char *const names[] = {"key", "encoding"};
    OwnedRef defaultEncoding = OwnedRef::steal(PyUnicode_FromString("UTF-8"));
    if (!defaultEncoding) {
        return nullptr;
    }
    PyObject *values[2] = {nullptr, defaultEncoding.get()};
    if (!bindArguments("get_metadata", args, kwargs, names, 1, values) || !checkStrArgument(values[0], "key") ||
        !checkStrArgument(values[1], "encoding")) {
        return nullptr;
    }
    PyObject *key = values[0];
    PyObject *encoding = values[1];
    OwnedRef entries = OwnedRef::steal(PyObject_GetAttrString(self, "metadata"));
    if (!entries) {
        return nullptr;
    }
    if (entries.get() == Py_None) {
        Py_RETURN_NONE;  // released mesh
    }
    OwnedRef encodedKey = callWithEncoding(key, "encode", encoding);
    if (!encodedKey) {
        return nullptr;
    }
    OwnedRef found = OwnedRef::steal(PyObject_CallMethod(entries.get(), "get", "O", encodedKey.get()));
    if (!found) {
        return nullptr;
    }
    const int truth = PyObject_IsTrue(found.get());
    if (truth < 0) {
        return nullptr;
    }
    if (!truth) {
        return found.release();  // None for a missing key, b"" for an empty value
    }
    return callWithEncoding(found.get(), "decode", encoding).release();
}

PyObject *addMetadataEntry(PyObject *self, PyObject *args, PyObject *kwargs) {
    static const char *const names[] = {"key", "value", "encoding"};
    OwnedRef defaultEncoding = OwnedRef::steal(PyUnicode_FromString("utf-8"));
    if (!defaultEncoding) {
        return nullptr;
    }
    PyObject *values[3] = {nullptr, nullptr, defaultEncoding.get()};
    if (!bindArguments("add_metadata", args, kwargs, names, 2, values) || !checkStrArgument(values[0], "key") ||
        !checkStrArgument(values[1], "value") || !checkStrArgument(values[2], "encoding")) {
        return nullptr;
    }
    MeshAdapter *adapter = usableAdapter(asPyMesh(self));
    if (adapter == nullptr) {
        Py_RETURN_NONE;
    }
    OwnedRef entry = OwnedRef::steal(PyDict_New());
    if (!entry || PyDict_SetItem(entry.get(), values[0], values[1]) < 0) {
        return nullptr;
    }
    const char *encoding = utf8Text(values[2]);
    if (encoding == nullptr || !writeEntries(adapter, entry.get(), encoding)) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

}  // namespace

PyGetSetDef pyMeshMetadataGetSets[] = {
    {"metadata", getMetadata, setMetadata, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef pyMeshMetadataMethods[] = {
    {"get_metadata", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(getMetadataEntry)),
     METH_VARARGS | METH_KEYWORDS, "PyMesh.get_metadata(self, unicode key: str, unicode encoding: str = u'UTF-8')"},
    {"add_metadata", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(addMetadataEntry)),
     METH_VARARGS | METH_KEYWORDS,
     "PyMesh.add_metadata(self, unicode key: str, unicode value: str, unicode encoding: str = u'utf-8')"},
    {nullptr, nullptr, 0, nullptr},
};
