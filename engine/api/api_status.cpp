// Version, the last status and the logger.
#include "api/api_support.hpp"
#include "core/status.hpp"

using namespace mdal;

const char *MDAL_Version() { return "1.3.1"; }

MDAL_Status MDAL_LastStatus() { return lastStatus(); }

void MDAL_ResetStatus() { resetStatus(); }

void MDAL_SetStatus(MDAL_LogLevel Level, MDAL_Status status, const char *message) {
  // Both enums travel on as plain ints, so a number outside their range arrives unchanged. The
  // guard keeps a C++ exception from reaching the C caller.
  api::guardedVoid([&] { setStatus(api::enumBits(Level), api::enumBits(status), message); });
}

void MDAL_SetLoggerCallback(MDAL_LoggerCallback callback) { setLoggerCallback(callback); }

void MDAL_SetLogVerbosity(MDAL_LogLevel verbosity) { setLogVerbosity(api::enumBits(verbosity)); }
