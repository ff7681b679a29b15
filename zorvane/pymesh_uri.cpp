// PyMesh's mesh URI (driver, quoted path, optional mesh name) and its equality by geometry.
#include "docstrings.hpp"
#include "module_state.hpp"
#include "pymesh.hpp"
#include "pymesh_members.hpp"
#include "support/arguments.hpp"
#include "support/errors.hpp"
#include "support/mesh_uri.hpp"
#include "support/owned_ref.hpp"

namespace {

PyObject *getUri(PyObject *self, void *) {
  PyMeshObject *mesh = asPyMesh(self);
  OwnedRef driver = OwnedRef::steal(PyObject_GetAttrString(self, "driver_name"));
  if (!driver) {
    return nullptr;
  }
  // Driver UGRID and path a.nc give UGRID:"a.nc", and a mesh name of mesh2d makes it
  // UGRID:"a.nc":mesh2d.
  OwnedRef uri = OwnedRef::steal(PyUnicode_FromFormat("%S:\"%S\"", driver.get(), mesh->path));
  // A mesh name of None, or an empty one, adds no suffix. If the first format failed, release
  // below returns null with its exception pending.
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
  // The answer is 1 for found, 0 for not found and -1 for an exception. Text without a colon
  // therefore counts as success and changes nothing, since 0 is also the setter's success value.
  const int hasColon = PySequence_Contains(value, colon.get());
  if (hasColon <= 0) {
    return hasColon;
  }
  MeshUriPieces pieces;
  if (!splitMeshUri(value, pieces)) {
    return -1;
  }
  // This last check comes before the first replaceField, so a refused value leaves both path and
  // mesh name as they were.
  if (!checkStrSlot(pieces.path.get())) {
    return -1;
  }
  PyMeshObject *mesh = asPyMesh(self);
  replaceField(mesh->path, std::move(pieces.path));
  // Without a mesh name the previous one stays.
  if (pieces.meshName && (pieces.meshName.get() == Py_None || PyUnicode_CheckExact(pieces.meshName.get()))) {
    replaceField(mesh->mesh_name, std::move(pieces.meshName));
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
  // Stops at the first pair that differs: when the vertices do not match, faces and edges are not
  // read. The result kept is the one that decided, or the last after three matches.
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
    // Equality returns array_equal's own object; inequality needs its truth value, negated. The
    // loop has run at least once, so result is not null.
    return result.release();
  }
  const int truth = PyObject_IsTrue(result.get());
  return truth < 0 ? nullptr : PyBool_FromLong(!truth);
}
