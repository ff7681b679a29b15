// The engine's log messages on the Python side. Every message reaches Python's `logging` through
// the logger "zorvane" (errors as ERROR, warnings as WARNING, info as INFO, debug as DEBUG), and
// the errors and warnings logged during an operation become the notes of the exception raised
// for its status, so a notebook shows why a file could not be read and which file it was.
//
// Everything goes through MDAL's C API (its logger callback), so it works the same over our engine
// and over an installed MDAL. The callback itself never calls into Python: it may run on any
// thread, with or without the interpreter lock. It queues the message; the queue is handed to
// `logging` when the operation under way returns to Python, or soon after through the
// interpreter's pending-call hook when no operation is under way. A program that installs its
// own logger through MDAL_SetLoggerCallback after importing the module takes the messages over.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <functional>

#include "support/owned_ref.hpp"

// Installs the module's logger callback and lets every level through; called once, when the
// module is initialised.
void installEngineLogger();

// Hands the queued messages to the logger "zorvane". Needs the interpreter lock; a pending
// exception stays as it was, and failures of `logging` itself are dropped.
void forwardEngineMessages() noexcept;

// One Python-visible operation that calls the engine, for as long as the object lives. Calls
// nest (Datasource.load makes a PyMesh, which loads the mesh): the outermost one decides which
// messages belong to the operation, the innermost one with a subject names the file or URI the
// notes mention. When the outermost call ends, the queued messages go to `logging`.
class EngineCall {
 public:
  // Answers the file or URI involved as a str, or null (without an exception) for none. Called
  // only when a note is written.
  using Subject = std::function<OwnedRef()>;

  EngineCall();
  // `subject`, when it is a str, names the file or URI; anything else names none.
  explicit EngineCall(PyObject *subject);
  explicit EngineCall(Subject subject);
  ~EngineCall();
  EngineCall(const EngineCall &) = delete;
  EngineCall &operator=(const EngineCall &) = delete;
};

// Adds to the pending exception (one raised for the engine status `status`) a note with the
// engine's latest message for that status during the current operation, and the file or URI
// involved when the message does not name it already. The exception stays pending, whatever
// happens while the note is written.
void attachStatusNotes(int status) noexcept;
