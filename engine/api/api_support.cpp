#include "api/api_support.hpp"

#include <new>

#include "core/driver_registry.hpp"
#include "core/error.hpp"
#include "core/status.hpp"

namespace mdal::api {

const char *sharedString(const std::string &text) {
  // One buffer for all functions, as MDAL has: callers copy the text before the next call. One
  // per thread, so that a thread's next call never frees the text another thread is copying.
  static thread_local std::string buffer;
  buffer = text;
  return buffer.c_str();
}

void recordCurrentException() noexcept {
  try {
    try {
      throw;
    } catch (const Error &error) {
      recordError(error.status(), error.what());
    } catch (const std::bad_alloc &) {
      recordError(Err_NotEnoughMemory, "Not enough memory");
    } catch (const std::exception &error) {
      recordError(Err_InvalidData, std::string("Unexpected error: ") + error.what());
    } catch (...) {
      recordError(Err_InvalidData, "Unexpected error");
    }
  } catch (...) {
    // Logging itself failed (no memory for the message): keep at least the status.
    setLastStatus(Err_NotEnoughMemory);
  }
}

Driver *toDriver(MDAL_DriverH handle) {
  if (handle == nullptr) return nullptr;
  for (const auto &driver : registeredDrivers())
    if (driver.get() == handle) return driver.get();
  return nullptr;
}

bool loadGeometry(Mesh &mesh) {
  std::string message;
  if (mesh.loadGeometry(message)) return true;
  recordError(Err_InvalidData, mesh.driverName, "Cannot read the geometry of " + mesh.uri + ": " + message);
  return false;
}

void recordInvalidMesh() { recordError(Err_IncompatibleMesh, "Mesh is not valid (null)"); }
void recordInvalidDriver() { recordError(Err_MissingDriver, "Driver is not valid (null)"); }
void recordInvalidGroup() { recordError(Err_IncompatibleDataset, "Dataset Group is not valid (null)"); }
void recordInvalidDataset() { recordError(Err_IncompatibleDataset, "Dataset is not valid (null)"); }

}  // namespace mdal::api
