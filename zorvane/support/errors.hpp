// Turning failures into Python exceptions: MDAL statuses into ValueError named after the status,
// and C++ exceptions into the matching Python exception at every entry point.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>

// Raises ValueError whose message is `last_status().name`, read through the module's own
// `last_status`; always returns null so callers can `return raiseStatusError();`.
PyObject *raiseStatusError();
// True when `last_status()` equals 0; otherwise raises as raiseStatusError() and returns false.
bool checkLastStatus();
// For an adapter operation's answer: true for status 0; false for -1, whose Python exception is
// already set, and for any other status, raised as raiseStatusError() does.
bool acceptStatus(int answer);
// Raises ValueError whose message is `MDAL_Status(code).name`; returns null.
PyObject *raiseStatusCodeError(int code);

// Called from a catch (...) block: sets the Python exception matching the C++ exception being
// handled. A Python exception already pending stands and the C++ one is dropped.
void translateNativeException() noexcept;

// Clears a pending exception derived from Exception and answers true, for lookups that answer
// "nothing" where Python code would catch Exception. False when none is pending, or when it is one
// that must go on (KeyboardInterrupt, SystemExit, ...), which stays pending.
bool clearOrdinaryException();

// Replaces the pending exception by `type`(message), keeping the first one as its __context__,
// as `raise` inside an `except` block does.
void raiseReplacing(PyObject *type, const char *message);

// Runs `body` and turns any C++ exception it throws into a Python exception, answering `failure`.
template <class Result, class Body>
Result guarded(Result failure, Body &&body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    translateNativeException();
    return failure;
  }
}

// The setter answer for `del obj.prop` on a writable property: NotImplementedError("__del__").
int refuseDelete();
