// RAII owner of one strong reference to a Python object. Every reference the module owns lives in
// an OwnedRef (or is handed over to one), so a reference is released exactly once on every path.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>

class OwnedRef {
 public:
  OwnedRef() noexcept = default;
  // Takes over a new reference (the result of most C-API calls); null stays null.
  static OwnedRef steal(PyObject *object) noexcept { return OwnedRef(object); }
  // Takes a reference of its own to a borrowed object.
  static OwnedRef borrow(PyObject *object) noexcept {
    Py_XINCREF(object);
    return OwnedRef(object);
  }

  OwnedRef(const OwnedRef &) = delete;
  OwnedRef &operator=(const OwnedRef &) = delete;
  OwnedRef(OwnedRef &&other) noexcept : object_(other.release()) {}
  OwnedRef &operator=(OwnedRef &&other) noexcept {
    if (this != &other) {
      reset(other.release());
    }
    return *this;
  }
  ~OwnedRef() { Py_XDECREF(object_); }

  PyObject *get() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  // Hands the reference over to the caller (for example as a function's return value).
  [[nodiscard]] PyObject *release() noexcept { return std::exchange(object_, nullptr); }
  // Replaces the held reference, taking over `object`; the old one is released last, so a
  // destructor it triggers sees the new value already in place.
  void reset(PyObject *object = nullptr) noexcept {
    PyObject *old = std::exchange(object_, object);
    Py_XDECREF(old);
  }

 private:
  explicit OwnedRef(PyObject *object) noexcept : object_(object) {}
  PyObject *object_ = nullptr;
};

// Stores a new reference into a PyObject* field of an object struct and releases the old value
// afterwards (the order Python's own setters use: the field is never seen dangling).
inline void replaceField(PyObject *&field, OwnedRef value) noexcept {
  OwnedRef old = OwnedRef::steal(std::exchange(field, value.release()));
}

// Releases the reference a PyObject* field holds and leaves it null.
inline void clearField(PyObject *&field) noexcept { OwnedRef old = OwnedRef::steal(std::exchange(field, nullptr)); }
