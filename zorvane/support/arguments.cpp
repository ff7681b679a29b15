/*
 * Turns the argument tuple and keyword dict of a Python call into borrowed pointers in the
 * caller's array, and offers type and range tests for single values. Binding takes three passes:
 * positionals by index, keywords by name, then a check that the required parameters arrived, all
 * tracked in one bit mask. The helpers share no state. A refusal leaves a Python exception pending
 * and returns false, so the caller has only to return its own error value.
 */
#include "support/arguments.hpp"

#include <climits>
#include <cstdint>
#include <cstring>

namespace {

// Index of the parameter called `keyword`, or -1.
Py_ssize_t parameterIndex(std::span<const char *const> names, PyObject *keyword) {
  const char *text = PyUnicode_AsUTF8(keyword);
  if (text == nullptr) {
    PyErr_Clear();  // a name that cannot be encoded matches no parameter
    return -1;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (std::strcmp(names[i], text) == 0) {
      return static_cast<Py_ssize_t>(i);
    }
  }
  return -1;
}

// A keyword's name must be a str, as the interpreter requires of every keyword it binds.
bool checkKeywordName(const char *function, PyObject *key) {
  if (PyUnicode_Check(key)) {
    return true;
  }
  PyErr_Format(PyExc_TypeError, "%.200s() keywords must be strings", function);
  return false;
}

// The %U format needs a str, so checkKeywordName must have accepted the key first.
void raiseUnexpectedKeyword(const char *function, PyObject *key) {
  PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function, key);
}

}  // namespace

void raiseArgumentCount(const char *function, bool exact, Py_ssize_t minimum, Py_ssize_t maximum, Py_ssize_t given) {
  // With a minimum of 1 and a maximum of 3, 0 given reads "at least 1 positional argument" and 4
  // given reads "at most 3 positional arguments". When exact, both bounds are equal and only the
  // wording differs.
  Py_ssize_t expected = given < minimum ? minimum : maximum;
  const char *bound = exact ? "exactly" : (given < minimum ? "at least" : "at most");
  PyErr_Format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)", function, bound,
               expected, expected == 1 ? "" : "s", given);
}

// Indexes shift a 64-bit mask, so names may hold at most 64 entries, and out must be at least as
// long as names. After a failure out may be partly filled, because positionals are stored before
// keywords are examined.
bool bindArguments(const char *function, PyObject *args, PyObject *kwargs, std::span<const char *const> names,
                   std::size_t required, std::span<PyObject *> out, OwnedRef *rest) {
  const auto parameterCount = static_cast<Py_ssize_t>(names.size());
  const auto minimum = static_cast<Py_ssize_t>(required);
  const bool exact = minimum == parameterCount;
  const Py_ssize_t positional = args != nullptr ? PyTuple_GET_SIZE(args) : 0;
  if (positional > parameterCount) {
    raiseArgumentCount(function, exact, minimum, parameterCount, positional);
    return false;
  }
  std::uint64_t given = 0;  // bit i: parameter i was bound
  for (Py_ssize_t i = 0; i < positional; ++i) {
    out[i] = PyTuple_GET_ITEM(args, i);
    given |= std::uint64_t{1} << i;
  }
  if (kwargs != nullptr && PyDict_GET_SIZE(kwargs) > 0) {
    PyObject *key = nullptr;
    PyObject *value = nullptr;
    Py_ssize_t position = 0;
    while (PyDict_Next(kwargs, &position, &key, &value)) {
      if (!checkKeywordName(function, key)) {
        return false;
      }
      Py_ssize_t index = parameterIndex(names, key);
      if (index < 0) {
        if (rest == nullptr) {
          raiseUnexpectedKeyword(function, key);
          return false;
        }
        if (!*rest) {
          *rest = OwnedRef::steal(PyDict_New());
          if (!*rest) {
            return false;
          }
        }
        if (PyDict_SetItem(rest->get(), key, value) < 0) {
          return false;
        }
        continue;
      }
      // The bit is already set when a positional argument filled this parameter, as in f(1, key=2)
      // where key comes first.
      if (given & (std::uint64_t{1} << index)) {
        PyErr_Format(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'", function, key);
        return false;
      }
      out[index] = value;
      given |= std::uint64_t{1} << index;
    }
  }
  for (Py_ssize_t i = 0; i < minimum; ++i) {
    if (!(given & (std::uint64_t{1} << i))) {
      // Reports the index of the first missing parameter as the number given: with two required
      // and one positional passed, i is 1 and the message says "(1 given)".
      raiseArgumentCount(function, exact, minimum, parameterCount, i);
      return false;
    }
  }
  // On success the caller gets a dict even when no extra keyword was passed, so it need not test
  // for null.
  if (rest != nullptr && !*rest) {
    *rest = OwnedRef::steal(PyDict_New());
    return static_cast<bool>(*rest);
  }
  return true;
}

bool refuseKeywords(const char *function, PyObject *kwargs) {
  if (kwargs == nullptr || PyDict_GET_SIZE(kwargs) == 0) {
    return true;
  }
  PyObject *key = nullptr;
  PyObject *value = nullptr;
  Py_ssize_t position = 0;
  while (PyDict_Next(kwargs, &position, &key, &value)) {
    if (!checkKeywordName(function, key)) {
      return false;
    }
  }
  // Restarts the walk to name the first keyword. The full pass above comes first so that a key
  // that is not a str is reported in preference to an unexpected name.
  position = 0;
  PyDict_Next(kwargs, &position, &key, &value);
  raiseUnexpectedKeyword(function, key);
  return false;
}

void raiseArgumentType(const char *parameter, const char *expected, PyObject *value) {
  PyErr_Format(PyExc_TypeError, "Argument '%.200s' has incorrect type (expected %.200s, got %.200s)", parameter,
               expected, Py_TYPE(value)->tp_name);
}

// None passes too, so the caller has to handle it before using the value as text.
bool checkStrArgument(PyObject *value, const char *parameter) {
  if (value == Py_None || PyUnicode_CheckExact(value)) {
    return true;
  }
  raiseArgumentType(parameter, "str", value);
  return false;
}

bool checkInstanceArgument(PyObject *value, PyTypeObject *type, const char *parameter) {
  if (value == Py_None || PyObject_TypeCheck(value, type)) {
    return true;
  }
  raiseArgumentType(parameter, type->tp_name, value);
  return false;
}

void raiseExpected(const char *expected, PyObject *value) {
  PyErr_Format(PyExc_TypeError, "Expected %.16s, got %.200s", expected, Py_TYPE(value)->tp_name);
}

bool checkStrSlot(PyObject *value) {
  if (value == Py_None || PyUnicode_CheckExact(value)) {
    return true;
  }
  raiseExpected("unicode", value);
  return false;
}

void raiseCannotConvert(PyObject *value, const char *target) {
  PyErr_Format(PyExc_TypeError, "Cannot convert %.200s to %.200s", Py_TYPE(value)->tp_name, target);
}

bool toInt32(PyObject *value, int &out) {
  OwnedRef converted;
  PyObject *integer = value;
  if (!PyLong_Check(value)) {
    // The slot is read directly, so a type without nb_int, such as str, is refused: "5" is not
    // parsed.
    PyNumberMethods *number = Py_TYPE(value)->tp_as_number;
    if (number == nullptr || number->nb_int == nullptr) {
      PyErr_SetString(PyExc_TypeError, "an integer is required");
      return false;
    }
    converted = OwnedRef::steal(number->nb_int(value));
    if (!converted) {
      return false;
    }
    // Calling the slot directly leaves the result's type unchecked, and a Python __int__ may
    // return anything.
    if (!PyLong_Check(converted.get())) {
      PyErr_Format(PyExc_TypeError, "__int__ returned non-int (type %.200s)", Py_TYPE(converted.get())->tp_name);
      return false;
    }
    integer = converted.get();
  }
  int overflow = 0;
  long long wide = PyLong_AsLongLongAndOverflow(integer, &overflow);
  // -1 is both a valid value and the error marker, so only a pending exception tells them apart.
  if (wide == -1 && PyErr_Occurred()) {
    return false;
  }
  // 2147483648 fits a long long but exceeds INT_MAX. 2**70 does not fit at all: wide is then -1
  // with no exception, and only the overflow flag stops it from passing as -1.
  if (overflow != 0 || wide < INT_MIN || wide > INT_MAX) {
    PyErr_SetString(PyExc_OverflowError, "value too large to convert to int");
    return false;
  }
  // Written only on success, so a refused value leaves the caller's variable unchanged.
  out = static_cast<int>(wide);
  return true;
}
