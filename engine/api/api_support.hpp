// What every C entry point shares: handle conversion and checking, the single buffer behind
// returned strings, and the guard that turns any C++ exception into a recorded status and the
// call's failure value.
#pragma once

#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "core/dataset.hpp"
#include "core/dataset_group.hpp"
#include "core/driver.hpp"
#include "core/mesh.hpp"
#include "core/status.hpp"
#include "mdal.h"

namespace mdal::api {

// Error paths return this constant rather than touching the shared buffer.
inline constexpr const char *kEmptyString = "";

// Copies `text` into the one buffer behind every returned string; valid until the next such call.
const char *sharedString(const std::string &text);

// Records the exception being handled (call only inside a catch block); never throws.
void recordCurrentException() noexcept;

// Runs `body`; an exception is recorded and `failure` returned instead.
template <typename Result, typename Body>
Result guarded(Result failure, Body &&body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    recordCurrentException();
  }
  return failure;
}

template <typename Body>
void guardedVoid(Body &&body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    recordCurrentException();
  }
}

// The integer a C caller passed for an enum parameter. C passes any int; reading an out-of-range
// value through the C++ enum type is undefined, so the bits are copied out instead.
template <typename Enum>
int enumBits(const Enum &value) {
  static_assert(sizeof(Enum) == sizeof(int));
  int bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// A data location from C, or DataInvalidLocation for anything that is none of the four.
inline MDAL_DataLocation knownLocation(const MDAL_DataLocation &location) {
  const int bits = enumBits(location);
  return bits >= DataOnVertices && bits <= DataOnEdges ? static_cast<MDAL_DataLocation>(bits) : DataInvalidLocation;
}

// Handles are plain pointers to engine objects. Driver handles are checked against the registry
// (it is small); other handles can only be checked for null.
Driver *toDriver(MDAL_DriverH handle);
inline Mesh *toMesh(MDAL_MeshH handle) { return static_cast<Mesh *>(handle); }
inline DatasetGroup *toGroup(MDAL_DatasetGroupH handle) { return static_cast<DatasetGroup *>(handle); }
inline Dataset *toDataset(MDAL_DatasetH handle) { return static_cast<Dataset *>(handle); }

// Fills a mesh's in-memory arrays from its geometry source (see core/geometry_source.hpp) before
// code that reads them directly gets the mesh: writers and dataset readers. False, with the
// status recorded, when the file no longer holds the geometry.
bool loadGeometry(Mesh &mesh);

// The recurring invalid-handle statuses.
void recordInvalidMesh();     // 4 "Mesh is not valid (null)"
void recordInvalidDriver();   // 8 "Driver is not valid (null)"
void recordInvalidGroup();    // 6 "Dataset Group is not valid (null)"
void recordInvalidDataset();  // 6 "Dataset is not valid (null)"

// Runs `use` on the object a handle names, inside guarded(); a handle that names none (null, or
// for drivers one not in the registry) has its status recorded by `recordInvalid` and gives
// `failure`.
template <auto toObject, auto recordInvalid, typename Result, typename Handle, typename Use>
Result withHandle(Handle handle, Result failure, Use &&use) noexcept {
  return guarded(failure, [&]() -> Result {
    auto *object = toObject(handle);
    if (object == nullptr) {
      recordInvalid();
      return failure;
    }
    return use(*object);
  });
}

// A null mesh records 4, a null or unknown driver 8, a null group or dataset 6.
template <typename Result, typename Use>
Result withMesh(MDAL_MeshH handle, Result failure, Use &&use) noexcept {
  return withHandle<toMesh, recordInvalidMesh>(handle, failure, std::forward<Use>(use));
}
template <typename Result, typename Use>
Result withDriver(MDAL_DriverH handle, Result failure, Use &&use) noexcept {
  return withHandle<toDriver, recordInvalidDriver>(handle, failure, std::forward<Use>(use));
}
template <typename Result, typename Use>
Result withGroup(MDAL_DatasetGroupH handle, Result failure, Use &&use) noexcept {
  return withHandle<toGroup, recordInvalidGroup>(handle, failure, std::forward<Use>(use));
}
template <typename Result, typename Use>
Result withDataset(MDAL_DatasetH handle, Result failure, Use &&use) noexcept {
  return withHandle<toDataset, recordInvalidDataset>(handle, failure, std::forward<Use>(use));
}

// MDAL_G_minimumMaximum and MDAL_D_minimumMaximum: the range in the object's statistics; NaN for
// both ends when the handle names none, nothing written when either pointer is null.
template <auto toObject, auto recordInvalid, typename Handle>
void copyMinimumMaximum(Handle handle, double *min, double *max) noexcept {
  guardedVoid([&] {
    if (min == nullptr || max == nullptr) {
      recordError(Err_InvalidData, "Passed pointers min or max are not valid (null)");
      return;
    }
    const auto *object = toObject(handle);
    if (object == nullptr) {
      recordInvalid();
      *min = *max = std::numeric_limits<double>::quiet_NaN();
      return;
    }
    const Statistics &statistics = object->statistics();
    *min = statistics.minimum;
    *max = statistics.maximum;
  });
}

}  // namespace mdal::api
