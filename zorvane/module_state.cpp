#include "module_state.hpp"

namespace {
// The module lives for the rest of the process once imported, so a borrowed pointer suffices.
PyObject *g_module = nullptr;
}  // namespace

PyObject *moduleObject() { return g_module; }

void setModuleObject(PyObject *module) { g_module = module; }

OwnedRef moduleAttribute(const char *name) {
  if (g_module == nullptr) {
    PyErr_SetString(PyExc_ImportError, "init zorvane.libzorvanepython");
    return {};
  }
  return OwnedRef::steal(PyObject_GetAttrString(g_module, name));
}

OwnedRef callModuleAttribute(const char *name, PyObject *args) {
  OwnedRef function = moduleAttribute(name);
  if (!function) {
    return {};
  }
  if (args == nullptr) {
    return OwnedRef::steal(PyObject_CallNoArgs(function.get()));
  }
  return OwnedRef::steal(PyObject_Call(function.get(), args, nullptr));
}
