#include "core/status.hpp"

#include <cstdio>

namespace mdal {
namespace {

// Each thread has its own last status: a program resets it, calls, and reads it, and with one
// value for the process (as MDAL keeps it) a call on another thread in between would hand it that
// thread's status. On one thread nothing changes. The log settings below stay process-wide.
thread_local MDAL_Status gLastStatus = None;
int gVerbosity = Error;

void printToConsole(MDAL_LogLevel level, MDAL_Status status, const char *message) {
  switch (level) {
    case Error: std::fprintf(stderr, "ERROR: Status %d: %s\n", static_cast<int>(status), message); break;
    case Warn: std::fprintf(stdout, "WARN: Status %d: %s\n", static_cast<int>(status), message); break;
    case Info: std::fprintf(stdout, "INFO: %s\n", message); break;
    case Debug: std::fprintf(stdout, "DEBUG: %s\n", message); break;
  }
}

MDAL_LoggerCallback gCallback = printToConsole;

void log(MDAL_LogLevel level, MDAL_Status status, const std::string &message) {
  if (gCallback == nullptr || static_cast<int>(level) > gVerbosity) return;
  gCallback(level, status, message.c_str());
}

std::string withDriverPrefix(const std::string &driverName, const std::string &message) {
  return "Driver: " + driverName + ": " + message;
}

}  // namespace

MDAL_Status lastStatus() { return gLastStatus; }
void resetStatus() { gLastStatus = None; }
void setLastStatus(MDAL_Status status) { gLastStatus = status; }

void recordError(MDAL_Status status, const std::string &message) {
  gLastStatus = status;
  log(Error, status, message);
}

void recordWarning(MDAL_Status status, const std::string &message) {
  gLastStatus = status;
  log(Warn, status, message);
}

void recordError(MDAL_Status status, const std::string &driverName, const std::string &message) {
  recordError(status, withDriverPrefix(driverName, message));
}

void recordWarning(MDAL_Status status, const std::string &driverName, const std::string &message) {
  recordWarning(status, withDriverPrefix(driverName, message));
}

void logInfo(const std::string &message) { log(Info, None, message); }
void logDebug(const std::string &message) { log(Debug, None, message); }

void setStatus(int level, int status, const char *message) {
  resetStatus();
  const std::string text = message ? message : "";
  const MDAL_Status known =
      status >= None && status <= Warn_MultipleMeshesInFile ? static_cast<MDAL_Status>(status) : Err_InvalidData;
  switch (level) {
    case Error: recordError(known, text); break;
    case Warn: recordWarning(known, text); break;
    case Info: logInfo(text); break;
    case Debug: logDebug(text); break;
    default: break;  // unknown levels record and log nothing
  }
}

void setLoggerCallback(MDAL_LoggerCallback callback) { gCallback = callback; }
MDAL_LoggerCallback defaultLoggerCallback() { return printToConsole; }
void setLogVerbosity(int verbosity) { gVerbosity = verbosity; }

}  // namespace mdal
