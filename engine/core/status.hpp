// The last status (one per thread) and the process-wide logger that reports it.
//
// Every error or warning goes through here so that the status is recorded and the logger callback
// is called in one place, with the verbosity rules of MDAL_SetLogVerbosity.
#pragma once

#include <string>

#include "mdal.h"

namespace mdal {

MDAL_Status lastStatus();
void resetStatus();
// Sets the status without logging; cannot fail (for paths that must not allocate).
void setLastStatus(MDAL_Status status);

// Records `status` and logs `message` at level Error.
void recordError(MDAL_Status status, const std::string &message);
// Records `status` and logs `message` at level Warn.
void recordWarning(MDAL_Status status, const std::string &message);
// Driver messages carry the prefix "Driver: <driverName>: ".
void recordError(MDAL_Status status, const std::string &driverName, const std::string &message);
void recordWarning(MDAL_Status status, const std::string &driverName, const std::string &message);

// Informational messages: logged only (never change the status).
void logInfo(const std::string &message);
void logDebug(const std::string &message);

// MDAL_SetStatus semantics: reset, then record according to the level. Level and status come
// straight from C callers, so they are plain ints here: levels outside Error..Debug log nothing,
// and a status that is no MDAL_Status enumerator is recorded as Err_InvalidData.
void setStatus(int level, int status, const char *message);
void setLoggerCallback(MDAL_LoggerCallback callback);
// The callback in place at start-up: errors to stderr, everything else to stdout.
MDAL_LoggerCallback defaultLoggerCallback();
// Messages whose level is above `verbosity` are not logged (any int is accepted).
void setLogVerbosity(int verbosity);

}  // namespace mdal
