// DatasetGroup metadata: the `metadata` property and the two keyed methods. Keys and values are
// read as MDAL's raw bytes and written in the codec the caller names.
#include "dataset_group.hpp"

#include "support/arguments.hpp"
#include "support/errors.hpp"
#include "support/owned_ref.hpp"
#include "support/text.hpp"

namespace {

DatasetGroupObject *self(PyObject *object) { return asDatasetGroup(object); }

// `text.method(encoding=encoding)`, as Python code would call str.encode or bytes.decode.
OwnedRef callWithEncoding(PyObject *text, const char *method, PyObject *encoding) {
    OwnedRef bound = OwnedRef::steal(PyObject_GetAttrString(text, method));
    if (!bound) {
        return OwnedRef();
    }
    OwnedRef noArgs = OwnedRef::steal(PyTuple_New(0));
    OwnedRef keywords = OwnedRef::steal(PyDict_New());
    if (!noArgs || !keywords || PyDict_SetItemString(keywords.get(), "encoding", encoding) != 0) {
        return OwnedRef();
    }
    return OwnedRef::steal(PyObject_Call(bound.get(), noArgs.get(), keywords.get()));
}

// Writes `entries` through the adapter in the codec `encoding` and turns a failing status into
// ValueError; 0 or -1.
int writeEntries(PyObject *object, PyObject *entries, const char *encoding) {
    DatasetAdapter *adapter = usableGroupAdapter(self(object));
    if (!adapter) {
        return -1;
    }
    const int status = adapter->writeMetadata(entries, encoding);
    if (status < 0) {
        return -1;
    }
    if (status != 0) {
        raiseStatusError();
        return -1;
    }
    return 0;
}

PyObject *groupGetMetadata(PyObject *object, PyObject *args, PyObject *kwargs) {
    return guarded<PyObject *>(nullptr, [&]() -> PyObject * {
        static const char *const names[] = {"key", "encoding"};
        OwnedRef defaultEncoding = OwnedRef::steal(PyUnicode_FromString("UTF-8"));
        if (!defaultEncoding) {
            return nullptr;
        }
        PyObject *values[] = {nullptr, defaultEncoding.get()};
        if (!bindArguments("get_metadata", args, kwargs, names, 1, values) || !checkStrArgument(values[0], "key") ||
            !checkStrArgument(values[1], "encoding")) {
            return nullptr;
        }
        PyObject *encoding = values[1];
        OwnedRef key = callWithEncoding(values[0], "encode", encoding);
        if (!key) {
            return nullptr;
        }
        OwnedRef entries = OwnedRef::steal(getGroupMetadata(object, nullptr));
        if (!entries) {
            return nullptr;
        }
        OwnedRef found = OwnedRef::steal(PyObject_CallMethod(entries.get(), "get", "O", key.get()));
        if (!found) {
            return nullptr;
        }
        const int present = PyObject_IsTrue(found.get());
        if (present < 0) {
            return nullptr;
        }
        // A missing key answers None and an empty value the empty bytes, both unchanged.
        return present ? callWithEncoding(found.get(), "decode", encoding).release() : found.release();
    });
}

PyObject *groupAddMetadata(PyObject *object, PyObject *args, PyObject *kwargs) {
    return guarded<PyObject *>(nullptr, [&]() -> PyObject * {
        static const char *const names[] = {"key", "value", "encoding"};
        OwnedRef defaultEncoding = OwnedRef::steal(PyUnicode_FromString("utf-8"));
        if (!defaultEncoding) {
            return nullptr;
        }
        PyObject *values[] = {nullptr, nullptr, defaultEncoding.get()};
        if (!bindArguments("add_metadata", args, kwargs, names, 2, values) || !checkStrArgument(values[0], "key") ||
            !checkStrArgument(values[1], "value") || !checkStrArgument(values[2], "encoding")) {
            return nullptr;
        }
        OwnedRef entries = OwnedRef::steal(PyDict_New());
        if (!entries || PyDict_SetItem(entries.get(), values[0], values[1]) != 0) {
            return nullptr;
        }
        const char *encoding = utf8Text(values[2]);
        if (!encoding || writeEntries(object, entries.get(), encoding) != 0) {
            return nullptr;
        }
        Py_RETURN_NONE;
    });
}

}  // namespace

PyObject *getGroupMetadata(PyObject *object, void *) {
    return guarded<PyObject *>(nullptr, [&]() -> PyObject * {
        DatasetAdapter *adapter = usableGroupAdapter(self(object));
        return adapter ? adapter->readMetadata().release() : nullptr;
    });
}

int setGroupMetadata(PyObject *object, PyObject *value, void *) {
    if (!value) {
        return refuseDelete();
    }
    return guarded(-1, [&]() {
        if (value != Py_None && !PyDict_CheckExact(value)) {
            raiseExpected("dict", value);
            return -1;
        }
        return writeEntries(object, value, "utf-8");
    });
}

PyMethodDef datasetGroupMetadataMethods[] = {
    {"get_metadata", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(groupGetMetadata)),
     METH_VARARGS | METH_KEYWORDS,
     "DatasetGroup.get_metadata(self, unicode key: str, unicode encoding: str = u'UTF-8')"},
    {"add_metadata", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(groupAddMetadata)),
     METH_VARARGS | METH_KEYWORDS,
     "DatasetGroup.add_metadata(self, unicode key: str, unicode value: str, unicode encoding: str = u'utf-8')"},
    {nullptr, nullptr, 0, nullptr},
};
