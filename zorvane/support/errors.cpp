/*
 * Sets the Python error indicator from three sources: status values obtained through the module,
 * C++ exceptions in flight, and an already pending exception that needs replacing. The status
 * functions lead to one helper, which turns a status object into a ValueError, and the callers
 * then report failure with null or false. Because the indicator is shared state, several functions
 * first check whether something is pending, so that an earlier error is neither overwritten nor
 * mistaken for a new one.
 */
#include "support/errors.hpp"

#include <exception>
#include <ios>
#include <new>
#include <stdexcept>
#include <typeinfo>

#include "module_state.hpp"
#include "support/engine_log.hpp"
#include "support/owned_ref.hpp"

namespace {

// Takes ownership of the status object. An empty reference counts as a failed lookup whose
// exception is left as it stands, so callers can pass a call's result straight in without testing
// it.
PyObject *raiseNamedAfter(OwnedRef member) {
  if (!member) {
    return nullptr;
  }
  OwnedRef name = OwnedRef::steal(PyObject_GetAttrString(member.get(), "name"));
  if (!name) {
    return nullptr;
  }
  // PyLong_AsLong answers -1 both for the number -1 and for a failure, so only the pending
  // exception tells them apart. This has to come before the ValueError is set, which would make
  // the check true as well.
  const long status = PyLong_AsLong(member.get());
  if (status == -1 && PyErr_Occurred()) {
    return nullptr;
  }
  PyErr_SetObject(PyExc_ValueError, name.get());
  attachStatusNotes(int(status));
  return nullptr;
}

}  // namespace

PyObject *raiseStatusError() { return raiseNamedAfter(callModuleAttribute("last_status")); }

bool checkLastStatus() {
  OwnedRef status = callModuleAttribute("last_status");
  if (!status) {
    return false;
  }
  OwnedRef zero = OwnedRef::steal(PyLong_FromLong(0));
  if (!zero) {
    return false;
  }
  // The comparison runs through Python and has three answers: 1 for different from zero, 0 for
  // equal, and -1 when the comparison itself raised.
  int failed = PyObject_RichCompareBool(status.get(), zero.get(), Py_NE);
  if (failed < 0) {
    return false;
  }
  if (failed) {
    // Hands on the very object that was compared, so the error describes that status and
    // `last_status` is not asked a second time.
    raiseNamedAfter(std::move(status));
    return false;
  }
  return true;
}

bool acceptStatus(int answer) {
  if (answer == 0) {
    return true;
  }
  // The number only selects the branch: an answer of 3 raises whatever `last_status` reports,
  // while -1 skips the call and keeps its own exception.
  if (answer > 0) {
    raiseStatusError();
  }
  return false;
}

PyObject *raiseStatusCodeError(int code) {
  // The parentheses in the format build a one-element argument tuple; a bare "i" would give a
  // plain int.
  OwnedRef args = OwnedRef::steal(Py_BuildValue("(i)", code));
  if (!args) {
    return nullptr;
  }
  return raiseNamedAfter(callModuleAttribute("MDAL_Status", args.get()));
}

void translateNativeException() noexcept {
  if (PyErr_Occurred()) {
    return;
  }
  try {
    // Rethrows the exception being handled so that its type can be matched; with none active this
    // would end the process through std::terminate. Handlers are tried in order, so the
    // std::exception one must stay behind the specific types derived from it.
    throw;
  } catch (const std::bad_alloc &error) {
    PyErr_SetString(PyExc_MemoryError, error.what());
  } catch (const std::bad_cast &error) {
    PyErr_SetString(PyExc_TypeError, error.what());
  } catch (const std::bad_typeid &error) {
    PyErr_SetString(PyExc_TypeError, error.what());
  } catch (const std::domain_error &error) {
    PyErr_SetString(PyExc_ValueError, error.what());
  } catch (const std::invalid_argument &error) {
    PyErr_SetString(PyExc_ValueError, error.what());
  } catch (const std::ios_base::failure &error) {
    PyErr_SetString(PyExc_IOError, error.what());
  } catch (const std::out_of_range &error) {
    PyErr_SetString(PyExc_IndexError, error.what());
  } catch (const std::overflow_error &error) {
    PyErr_SetString(PyExc_OverflowError, error.what());
  } catch (const std::range_error &error) {
    PyErr_SetString(PyExc_ArithmeticError, error.what());
  } catch (const std::underflow_error &error) {
    PyErr_SetString(PyExc_ArithmeticError, error.what());
  } catch (const std::exception &error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "Unknown exception");
  }
}

bool clearOrdinaryException() {
  // PyErr_ExceptionMatches may only be called with an exception pending, hence the order of the
  // two tests.
  if (PyErr_Occurred() && PyErr_ExceptionMatches(PyExc_Exception)) {
    PyErr_Clear();
    return true;
  }
  return false;
}

void raiseReplacing(PyObject *type, const char *message) {
  PyObject *firstType = nullptr;
  PyObject *firstValue = nullptr;
  PyObject *firstTraceback = nullptr;
  // Fetching clears the indicator and passes ownership of all three references here. Normalizing
  // then makes the value a real exception instance, which a context has to be.
  PyErr_Fetch(&firstType, &firstValue, &firstTraceback);
  PyErr_NormalizeException(&firstType, &firstValue, &firstTraceback);
  OwnedRef ownedType = OwnedRef::steal(firstType);
  OwnedRef first = OwnedRef::steal(firstValue);
  OwnedRef traceback = OwnedRef::steal(firstTraceback);
  // The fetched traceback is separate from the exception, so it must be attached or the context
  // would print without it.
  if (first && traceback) {
    PyException_SetTraceback(first.get(), traceback.get());
  }
  PyErr_SetString(type, message);
  // Nothing was pending before, so the new exception stands without a context.
  if (!first) {
    return;
  }
  PyObject *newType = nullptr;
  PyObject *newValue = nullptr;
  PyObject *newTraceback = nullptr;
  PyErr_Fetch(&newType, &newValue, &newTraceback);
  PyErr_NormalizeException(&newType, &newValue, &newTraceback);
  PyException_SetContext(newValue, first.release());  // steals the reference
  PyErr_Restore(newType, newValue, newTraceback);
}

int refuseDelete() {
  PyErr_SetString(PyExc_NotImplementedError, "__del__");
  return -1;
}
