// PyMesh.info(): the seven-line summary printed through Python's print.
#include "pymesh.hpp"
#include "pymesh_members.hpp"
#include "support/owned_ref.hpp"

namespace {

// Prints `prefix` followed by format(value, "").
bool printLine(PyObject *print, const char *prefix, PyObject *value) {
  // Each step runs only when the one before it gave an object, so the exception of the first
  // failure is still pending when false is returned.
  OwnedRef noFormat = OwnedRef::steal(PyUnicode_FromString(""));
  OwnedRef text = noFormat ? OwnedRef::steal(PyObject_Format(value, noFormat.get())) : OwnedRef();
  OwnedRef line = text ? OwnedRef::steal(PyUnicode_FromFormat("%s%U", prefix, text.get())) : OwnedRef();
  return line && OwnedRef::steal(PyObject_CallOneArg(print, line.get()));
}

// The attribute goes through normal Python lookup, so a getter may run and raise; this line is
// then not printed at all.
bool printAttributeLine(PyObject *print, const char *prefix, PyObject *self, const char *attribute) {
  OwnedRef value = OwnedRef::steal(PyObject_GetAttrString(self, attribute));
  return value && printLine(print, prefix, value.get());
}

// [group.name for group in self.groups]
OwnedRef groupNames(PyObject *self) {
  OwnedRef groups = OwnedRef::steal(PyObject_GetAttrString(self, "groups"));
  OwnedRef iterator = groups ? OwnedRef::steal(PyObject_GetIter(groups.get())) : OwnedRef();
  OwnedRef names = iterator ? OwnedRef::steal(PyList_New(0)) : OwnedRef();
  if (!names) {
    return {};
  }
  // PyIter_Next gives null both at the end and on an error, so the loop stops the same way for
  // either.
  while (OwnedRef group = OwnedRef::steal(PyIter_Next(iterator.get()))) {
    OwnedRef name = OwnedRef::steal(PyObject_GetAttrString(group.get(), "name"));
    if (!name || PyList_Append(names.get(), name.get()) < 0) {
      return {};
    }
  }
  // A pending exception means the iteration broke off, so the partial list is dropped rather than
  // passed on as complete. A mesh with no groups gives an empty list, not null.
  return PyErr_Occurred() ? OwnedRef() : std::move(names);
}

PyObject *info(PyObject *self, PyObject *) {
  PyObject *print = PyDict_GetItemString(PyEval_GetBuiltins(), "print");  // borrowed
  if (print == nullptr) {
    PyErr_SetString(PyExc_RuntimeError, "print is not available");
    return nullptr;
  }
  // The builtins dict owns the reference fetched above, and printing runs Python code that could
  // rebind the name, so print is held until the last line is out.
  OwnedRef keepPrint = OwnedRef::borrow(print);
  PyMeshObject *mesh = asPyMesh(self);
  // Each field is read when its line is built: printing runs Python code, which may change them.
  if (!printAttributeLine(print, "Driver : ", self, "driver_name") ||
      !printLine(print, "File : ", OwnedRef::borrow(mesh->path).get()) ||
      !printLine(print, "Mesh Name : ", OwnedRef::borrow(mesh->mesh_name).get()) ||
      !printLine(print, "Is valid ? : ", mesh->valid ? Py_True : Py_False) ||
      !printAttributeLine(print, "Metadata : ", self, "metadata") ||
      !printAttributeLine(print, "CRS : ", self, "projection")) {
    return nullptr;
  }
  // Groups are read after six lines are out, so an error here leaves those printed and still makes
  // the call raise.
  OwnedRef names = groupNames(self);
  if (!names || !printLine(print, "Groups : ", names.get())) {
    return nullptr;
  }
  Py_RETURN_NONE;
}

}  // namespace

PyMethodDef pyMeshInfoMethods[] = {
    {"info", info, METH_NOARGS, "PyMesh.info(self)"},
    {nullptr, nullptr, 0, nullptr},
};
