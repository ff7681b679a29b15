#include "support/engine_log.hpp"

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mdal.h"

namespace {

struct Message {
  std::uint64_t sequence;
  std::thread::id thread;  // the thread that logged it: each thread has its own last status
  int level;
  int status;
  std::string text;
};

// Messages waiting for `logging`. A driver that logs a line per record of a huge file must not
// grow this without bound: past the limit messages are counted, and the count is logged instead.
constexpr std::size_t kMaxPending = 10000;
// The latest errors and warnings, where the notes look for an operation's message.
constexpr std::size_t kRecentKept = 64;

// The callback may run on an engine thread while a Python thread reads the queue.
std::mutex g_mutex;
std::deque<Message> g_pending;
std::deque<Message> g_recent;
std::size_t g_dropped = 0;
std::uint64_t g_nextSequence = 1;
// The first sequence number after the last outermost EngineCall ended: the messages of an
// operation that raises outside any EngineCall.
std::uint64_t g_afterLastCall = 1;
std::atomic<bool> g_flushScheduled{false};

struct Frame {
  OwnedRef subjectText;
  EngineCall::Subject subject;
  std::uint64_t firstSequence;
};
// Per thread: a member that runs Python code may let another thread's operation start meanwhile.
thread_local std::vector<Frame> t_frames;

std::uint64_t nextSequence() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_nextSequence;
}

int pythonLevel(int engineLevel) {
  switch (engineLevel) {
    case Error: return 40;
    case Warn: return 30;
    case Info: return 20;
    default: return 10;
  }
}

int forwardFromPendingCall(void *) {
  // During an operation its own end forwards the queue, once the engine is done.
  if (t_frames.empty()) {
    forwardEngineMessages();
  } else {
    g_flushScheduled = false;
  }
  return 0;
}

void onEngineMessage(MDAL_LogLevel level, MDAL_Status status, const char *message) noexcept {
  try {
    std::lock_guard<std::mutex> lock(g_mutex);
    Message entry{g_nextSequence++, std::this_thread::get_id(), int(level), int(status),
                  message != nullptr ? message : ""};
    if ((level == Error || level == Warn) && status != None) {
      if (g_recent.size() == kRecentKept) {
        g_recent.pop_front();
      }
      g_recent.push_back(entry);
    }
    if (g_pending.size() < kMaxPending) {
      g_pending.push_back(std::move(entry));
    } else {
      ++g_dropped;
    }
  } catch (...) {
    return;  // out of memory: the message is lost, the engine goes on
  }
  // Py_AddPendingCall needs neither the interpreter lock nor a thread state. After the
  // interpreter has shut down there is nobody to log to.
  if (Py_IsInitialized() && !g_flushScheduled.exchange(true)) {
    if (Py_AddPendingCall(forwardFromPendingCall, nullptr) != 0) {
      g_flushScheduled = false;  // the hook is full; the next operation's end forwards them
    }
  }
}

// Runs `body` with no exception pending and puts the one that was pending back afterwards.
template <class Body>
void keepingPendingException(Body &&body) noexcept {
  PyObject *type = nullptr;
  PyObject *value = nullptr;
  PyObject *traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  try {
    body();
  } catch (...) {
  }
  PyErr_Clear();
  PyErr_Restore(type, value, traceback);
}

OwnedRef decodeMessage(const std::string &text) {
  return OwnedRef::steal(PyUnicode_DecodeUTF8(text.data(), Py_ssize_t(text.size()), "replace"));
}

// The file part of a `DRIVER:"file"[:mesh]` URI, or the whole text.
std::string filePart(const std::string &subject) {
  const std::size_t open = subject.find(":\"");
  if (open == std::string::npos) {
    return subject;
  }
  const std::size_t close = subject.find('"', open + 2);
  return subject.substr(open + 2, close == std::string::npos ? std::string::npos : close - open - 2);
}

// The innermost subject of the current operation, as UTF-8; empty for none.
std::string currentSubject() {
  for (auto frame = t_frames.rbegin(); frame != t_frames.rend(); ++frame) {
    OwnedRef text = frame->subject ? frame->subject() : OwnedRef::borrow(frame->subjectText.get());
    if (!text || !PyUnicode_Check(text.get())) {
      PyErr_Clear();
      continue;
    }
    Py_ssize_t size = 0;
    const char *utf8 = PyUnicode_AsUTF8AndSize(text.get(), &size);
    if (utf8 == nullptr) {
      PyErr_Clear();
      continue;
    }
    // "None" is what a mesh made in memory shows for its path: there is no file to name.
    std::string subject(utf8, std::size_t(size));
    if (!subject.empty() && subject != "None") {
      return subject;
    }
  }
  return {};
}

// The engine's latest message for `status` in the current operation of this thread; empty for none.
std::string operationMessage(int status) {
  const std::uint64_t first = t_frames.empty() ? g_afterLastCall : t_frames.front().firstSequence;
  const std::thread::id thread = std::this_thread::get_id();
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto message = g_recent.rbegin(); message != g_recent.rend(); ++message) {
    if (message->sequence < first) {
      break;
    }
    if (message->status == status && message->thread == thread) {
      return message->text;
    }
  }
  return {};
}

// The engine's message, followed by the file or URI when the message does not name it.
std::string noteText(const std::string &message, const std::string &subject) {
  if (subject.empty()) {
    return message;
  }
  const std::string file = filePart(subject);
  const std::string named = (file.size() == subject.size() ? "file " : "uri ") + subject;
  if (message.empty()) {
    return named;
  }
  if (!file.empty() && message.find(file) != std::string::npos) {
    return message;
  }
  return message + " (" + named + ")";
}

// exception.add_note(note); before Python 3.11 the list `__notes__` that add_note would fill.
void addNote(PyObject *exception, PyObject *note) {
  OwnedRef added = OwnedRef::steal(PyObject_CallMethod(exception, "add_note", "O", note));
  if (added || !PyErr_ExceptionMatches(PyExc_AttributeError)) {
    return;
  }
  PyErr_Clear();
  OwnedRef notes = OwnedRef::steal(PyObject_GetAttrString(exception, "__notes__"));
  if (!notes) {
    PyErr_Clear();
    notes = OwnedRef::steal(PyList_New(0));
    if (!notes || PyObject_SetAttrString(exception, "__notes__", notes.get()) != 0) {
      return;
    }
  }
  if (PyList_Check(notes.get())) {
    PyList_Append(notes.get(), note);
  }
}

}  // namespace

void installEngineLogger() {
  MDAL_SetLoggerCallback(onEngineMessage);
  MDAL_SetLogVerbosity(Debug);
}

void forwardEngineMessages() noexcept {
  std::deque<Message> batch;
  std::size_t dropped = 0;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    batch.swap(g_pending);
    dropped = std::exchange(g_dropped, 0);
    g_flushScheduled = false;
  }
  if (batch.empty() && dropped == 0) {
    return;
  }
  keepingPendingException([&] {
    OwnedRef logging = OwnedRef::steal(PyImport_ImportModule("logging"));
    OwnedRef logger =
        logging ? OwnedRef::steal(PyObject_CallMethod(logging.get(), "getLogger", "s", "zorvane")) : OwnedRef();
    if (!logger) {
      return;
    }
    // Asked once per level and batch: a driver may log thousands of debug lines nobody reads.
    int enabled[4] = {-1, -1, -1, -1};
    for (const Message &message : batch) {
      int &levelEnabled = enabled[message.level >= 0 && message.level < 4 ? message.level : 3];
      if (levelEnabled < 0) {
        OwnedRef answer =
            OwnedRef::steal(PyObject_CallMethod(logger.get(), "isEnabledFor", "i", pythonLevel(message.level)));
        levelEnabled = answer && PyObject_IsTrue(answer.get()) == 0 ? 0 : 1;
        PyErr_Clear();
      }
      if (levelEnabled == 0) {
        continue;
      }
      OwnedRef text = decodeMessage(message.text);
      OwnedRef logged = text ? OwnedRef::steal(PyObject_CallMethod(logger.get(), "log", "isO",
                                                                   pythonLevel(message.level), "%s", text.get()))
                             : OwnedRef();
      PyErr_Clear();
    }
    if (dropped > 0) {
      OwnedRef logged = OwnedRef::steal(PyObject_CallMethod(
          logger.get(), "warning", "sn", "%d more engine messages were dropped", Py_ssize_t(dropped)));
    }
  });
}

EngineCall::EngineCall() { t_frames.push_back(Frame{OwnedRef(), Subject(), nextSequence()}); }

EngineCall::EngineCall(PyObject *subject) {
  t_frames.push_back(Frame{OwnedRef::borrow(subject), Subject(), nextSequence()});
}

EngineCall::EngineCall(Subject subject) { t_frames.push_back(Frame{OwnedRef(), std::move(subject), nextSequence()}); }

EngineCall::~EngineCall() {
  t_frames.pop_back();
  if (t_frames.empty()) {
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_afterLastCall = g_nextSequence;
    }
    forwardEngineMessages();
  }
}

void attachStatusNotes(int status) noexcept {
  if (!PyErr_Occurred()) {
    return;
  }
  PyObject *type = nullptr;
  PyObject *value = nullptr;
  PyObject *traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  try {
    const std::string note = noteText(operationMessage(status), currentSubject());
    if (value != nullptr && !note.empty()) {
      OwnedRef text = decodeMessage(note);
      if (text) {
        addNote(value, text.get());
      }
    }
  } catch (...) {
  }
  PyErr_Clear();
  if (traceback != nullptr && value != nullptr) {
    PyException_SetTraceback(value, traceback);
  }
  PyErr_Restore(type, value, traceback);
}
