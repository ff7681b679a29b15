// PyMesh metadata: undecoded bytes on the way out, text encoded with a named codec on the way in.
#include "docstrings.hpp"
#include "mesh_adapter.hpp"
#include "pymesh.hpp"
#include "pymesh_members.hpp"
#include "support/arguments.hpp"
#include "support/engine_log.hpp"
#include "support/errors.hpp"
#include "support/metadata.hpp"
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

// Encodes `entries` (a dict of str to str, or None), every one before the first reaches MDAL so
// a bad one leaves the mesh unchanged, then hands them to the adapter; raises for any failure.
// The adapter is looked up after the encoding: a codec that released the mesh leaves nothing to
// write to, as for any released mesh.
bool writeEntries(PyObject *self, PyObject *entries, const char *encoding) {
  EngineCall call(asPyMesh(self)->path);
  EncodedMetadata encoded;
  if (!encodeEntries(entries, encoding, "embedded null byte", encoded)) {
    return false;
  }
  MeshAdapter *adapter = usableAdapter(asPyMesh(self));
  return adapter == nullptr || acceptStatus(guarded<int>(-1, [&] { return adapter->setMetadata(encoded); }));
}

int setMetadata(PyObject *self, PyObject *value, void *) {
  if (value == nullptr) {
    return refuseDelete();
  }
  if (value != Py_None && !PyDict_CheckExact(value)) {
    raiseExpected("dict", value);
    return -1;
  }
  if (usableAdapter(asPyMesh(self)) == nullptr) {
    return 0;
  }
  return writeEntries(self, value, "utf-8") ? 0 : -1;
}

PyObject *getMetadataEntry(PyObject *self, PyObject *args, PyObject *kwargs) {
  MetadataArguments arguments;
  if (!bindGetMetadata(args, kwargs, arguments)) {
    return nullptr;
  }
  OwnedRef entries = OwnedRef::steal(PyObject_GetAttrString(self, "metadata"));
  if (!entries) {
    return nullptr;
  }
  if (entries.get() == Py_None) {
    Py_RETURN_NONE;  // released mesh
  }
  OwnedRef encodedKey = callWithEncoding(arguments.key, "encode", arguments.encoding);
  if (!encodedKey) {
    return nullptr;
  }
  return decodedEntry(entries.get(), encodedKey.get(), arguments.encoding).release();
}

PyObject *addMetadataEntry(PyObject *self, PyObject *args, PyObject *kwargs) {
  MetadataArguments arguments;
  if (!bindAddMetadata(args, kwargs, arguments)) {
    return nullptr;
  }
  if (usableAdapter(asPyMesh(self)) == nullptr) {
    Py_RETURN_NONE;
  }
  OwnedRef entry = OwnedRef::steal(PyDict_New());
  if (!entry || PyDict_SetItem(entry.get(), arguments.key, arguments.value) < 0) {
    return nullptr;
  }
  const char *encoding = utf8Text(arguments.encoding);
  if (encoding == nullptr || !writeEntries(self, entry.get(), encoding)) {
    return nullptr;
  }
  Py_RETURN_NONE;
}

}  // namespace

PyGetSetDef pyMeshMetadataGetSets[] = {
    {"metadata", getMetadata, setMetadata, docs::kMetadata, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef pyMeshMetadataMethods[] = {
    {"get_metadata", keywordMethod(getMetadataEntry), METH_VARARGS | METH_KEYWORDS,
     "PyMesh.get_metadata(self, unicode key: str, unicode encoding: str = u'UTF-8')"},
    {"add_metadata", keywordMethod(addMetadataEntry), METH_VARARGS | METH_KEYWORDS,
     "PyMesh.add_metadata(self, unicode key: str, unicode value: str, unicode encoding: str = u'utf-8')"},
    {nullptr, nullptr, 0, nullptr},
};
