// DatasetGroup metadata: the `metadata` property and the two keyed methods. Keys and values are
// read as MDAL's raw bytes and written in the codec the caller names.
#include "dataset_group.hpp"

#include "support/arguments.hpp"
#include "support/engine_log.hpp"
#include "support/errors.hpp"
#include "support/metadata.hpp"
#include "support/owned_ref.hpp"
#include "support/text.hpp"

namespace {

DatasetGroupObject *self(PyObject *object) { return asDatasetGroup(object); }

// Encodes `entries` in the codec `encoding`, every one before the first reaches MDAL so a bad one
// leaves the group unchanged, writes them through the adapter and turns a failing status into
// ValueError; 0 or -1. The group is tested again after the encoding: the codec is Python code,
// and may have closed the mesh that owns the group.
int writeEntries(PyObject *object, PyObject *entries, const char *encoding) {
  EngineCall call(groupSubject(object));
  if (!usableGroupAdapter(self(object))) {
    return -1;
  }
  EncodedMetadata encoded;
  if (!encodeEntries(entries, encoding, "metadata text must not contain NUL characters once encoded", encoded)) {
    return -1;
  }
  DatasetAdapter *adapter = usableGroupAdapter(self(object));
  if (!adapter) {
    return -1;
  }
  return acceptStatus(adapter->writeMetadata(encoded)) ? 0 : -1;
}

PyObject *groupGetMetadata(PyObject *object, PyObject *args, PyObject *kwargs) {
  return guarded<PyObject *>(nullptr, [&]() -> PyObject * {
    MetadataArguments arguments;
    if (!bindGetMetadata(args, kwargs, arguments)) {
      return nullptr;
    }
    OwnedRef key = callWithEncoding(arguments.key, "encode", arguments.encoding);
    if (!key) {
      return nullptr;
    }
    OwnedRef entries = OwnedRef::steal(getGroupMetadata(object, nullptr));
    if (!entries) {
      return nullptr;
    }
    return decodedEntry(entries.get(), key.get(), arguments.encoding).release();
  });
}

PyObject *groupAddMetadata(PyObject *object, PyObject *args, PyObject *kwargs) {
  return guarded<PyObject *>(nullptr, [&]() -> PyObject * {
    MetadataArguments arguments;
    if (!bindAddMetadata(args, kwargs, arguments)) {
      return nullptr;
    }
    OwnedRef entries = OwnedRef::steal(PyDict_New());
    if (!entries || PyDict_SetItem(entries.get(), arguments.key, arguments.value) != 0) {
      return nullptr;
    }
    const char *encoding = utf8Text(arguments.encoding);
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
    {"get_metadata", keywordMethod(groupGetMetadata), METH_VARARGS | METH_KEYWORDS,
     "DatasetGroup.get_metadata(self, unicode key: str, unicode encoding: str = u'UTF-8')"},
    {"add_metadata", keywordMethod(groupAddMetadata), METH_VARARGS | METH_KEYWORDS,
     "DatasetGroup.add_metadata(self, unicode key: str, unicode value: str, unicode encoding: str = u'utf-8')"},
    {nullptr, nullptr, 0, nullptr},
};
