// The driver registry as the C API shows it.
#include "api/api_support.hpp"
#include "core/driver_registry.hpp"
#include "core/status.hpp"

using namespace mdal;
using namespace mdal::api;

int MDAL_driverCount() {
  // Valid arguments for MDAL_driverFromIndex run from 0 up to one less than this count.
  return guarded(0, [] { return static_cast<int>(registeredDrivers().size()); });
}

MDAL_DriverH MDAL_driverFromIndex(int index) {
  return guarded<MDAL_DriverH>(nullptr, [&]() -> MDAL_DriverH {
    // Tested before the cast below: -1 turned into size_t would become a huge number and leave
    // through the next check, which returns null without recording a status.
    if (index < 0) {
      recordError(Err_MissingDriver, "No driver with index: " + std::to_string(index));
      return nullptr;
    }
    const auto &drivers = registeredDrivers();
    // An index at or past the end gives null and records nothing here, unlike a negative one. With
    // three drivers, 0 to 2 succeed and 3 ends here.
    if (static_cast<size_t>(index) >= drivers.size()) return nullptr;
    // The handle is a borrowed pointer: the registry keeps ownership, so callers must not free it.
    return drivers[static_cast<size_t>(index)].get();
  });
}

MDAL_DriverH MDAL_driverFromName(const char *name) {
  // A null name is answered with null before findDriver sees it, and no error is recorded here.
  return guarded<MDAL_DriverH>(nullptr, [&]() -> MDAL_DriverH { return name ? findDriver(name) : nullptr; });
}

bool MDAL_DR_meshLoadCapability(MDAL_DriverH driver) {
  return withDriver(driver, false, [](const Driver &d) { return d.has(kReadMesh); });
}

bool MDAL_DR_writeDatasetsCapability(MDAL_DriverH driver, MDAL_DataLocation location) {
  // The caller's value goes through knownLocation first, so canWriteDatasets is asked about that
  // result and not about the raw argument.
  const MDAL_DataLocation known = knownLocation(location);
  return withDriver(driver, false, [&](const Driver &d) { return d.canWriteDatasets(known); });
}

const char *MDAL_DR_writeDatasetsSuffix(MDAL_DriverH driver) {
  return withDriver(driver, kEmptyString, [](const Driver &d) { return sharedString(d.info().writeDatasetsSuffix); });
}

const char *MDAL_DR_saveMeshSuffix(MDAL_DriverH driver) {
  return withDriver(driver, kEmptyString, [](const Driver &d) { return sharedString(d.info().saveMeshSuffix); });
}

bool MDAL_DR_saveMeshCapability(MDAL_DriverH driver) {
  return withDriver(driver, false, [](const Driver &d) { return d.has(kSaveMesh); });
}

const char *MDAL_DR_name(MDAL_DriverH driver) {
  return withDriver(driver, kEmptyString, [](const Driver &d) { return sharedString(d.info().name); });
}

const char *MDAL_DR_longName(MDAL_DriverH driver) {
  return withDriver(driver, kEmptyString, [](const Driver &d) { return sharedString(d.info().longName); });
}

const char *MDAL_DR_filters(MDAL_DriverH driver) {
  return withDriver(driver, kEmptyString, [](const Driver &d) { return sharedString(d.info().filters); });
}

int MDAL_DR_faceVerticesMaximumCount(MDAL_DriverH driver) {
  // The fallback is -1 and not 0, so a caller must rule out a negative result before sizing a
  // buffer from it.
  return withDriver(driver, -1, [](const Driver &d) { return d.info().faceVerticesMaximumCount; });
}
