// Helpers of the engine's C API tests on top of test_support.hpp: enum arguments holding any int,
// a log recorder and a lookup of registered drivers by capability.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/status.hpp"
#include "mdal.h"
#include "test_support.hpp"

namespace zorvane_test {

// C API calls with enum arguments holding any int, as a C caller may pass them. In C++ such a
// value is outside the enum's range, so the sanitizer's enum check is off for these copies; the
// engine itself must cope without ever loading the value as the enum.
template <typename Enum>
__attribute__((no_sanitize("enum"))) Enum enumFromBits(int bits) {
  static_assert(sizeof(Enum) == sizeof(int));
  Enum value;
  std::memcpy(&value, &bits, sizeof bits);
  return value;
}

__attribute__((no_sanitize("enum"))) inline void setStatusBits(int level, int status, const char *message) {
  MDAL_SetStatus(enumFromBits<MDAL_LogLevel>(level), enumFromBits<MDAL_Status>(status), message);
}

__attribute__((no_sanitize("enum"))) inline void setLogVerbosityBits(int verbosity) {
  MDAL_SetLogVerbosity(enumFromBits<MDAL_LogLevel>(verbosity));
}

__attribute__((no_sanitize("enum"))) inline bool writeCapabilityBits(MDAL_DriverH driver, int location) {
  return MDAL_DR_writeDatasetsCapability(driver, enumFromBits<MDAL_DataLocation>(location));
}

__attribute__((no_sanitize("enum"))) inline int dataBits(MDAL_DatasetH dataset, int start, int count, int type,
                                                         void *buffer) {
  return MDAL_D_data(dataset, start, count, enumFromBits<MDAL_DataType>(type), buffer);
}

// The first registered driver satisfying `accept`, or null.
template <typename Accept>
MDAL_DriverH findRegisteredDriver(Accept &&accept) {
  for (int i = 0; i < MDAL_driverCount(); ++i) {
    MDAL_DriverH driver = MDAL_driverFromIndex(i);
    if (accept(driver)) return driver;
  }
  return nullptr;
}

inline MDAL_DriverH anyDriver() {
  return findRegisteredDriver([](MDAL_DriverH) { return true; });
}

// PLY when registered (meshes of up to 100 vertices a face), else the first registered driver.
inline MDAL_DriverH plyOrAnyDriver() {
  MDAL_DriverH ply = MDAL_driverFromName("PLY");
  return ply ? ply : anyDriver();
}

inline MDAL_DriverH datasetWriter(MDAL_DataLocation location) {
  return findRegisteredDriver([&](MDAL_DriverH d) { return MDAL_DR_writeDatasetsCapability(d, location); });
}

struct LogEntry {
  MDAL_LogLevel level;
  MDAL_Status status;
  std::string message;
};

// Records every logged message while alive; silences the logger afterwards.
class LogRecorder {
 public:
  explicit LogRecorder(MDAL_LogLevel verbosity = Debug) {
    entries().clear();
    MDAL_SetLoggerCallback(&LogRecorder::record);
    MDAL_SetLogVerbosity(verbosity);
  }
  ~LogRecorder() {
    MDAL_SetLoggerCallback(nullptr);
    MDAL_SetLogVerbosity(Error);
  }
  LogRecorder(const LogRecorder &) = delete;
  LogRecorder &operator=(const LogRecorder &) = delete;

  static std::vector<LogEntry> &entries() {
    static std::vector<LogEntry> recorded;
    return recorded;
  }
  std::string lastMessage() const { return entries().empty() ? std::string() : entries().back().message; }

 private:
  static void record(MDAL_LogLevel level, MDAL_Status status, const char *message) {
    entries().push_back({level, status, message});
  }
};

}  // namespace zorvane_test
