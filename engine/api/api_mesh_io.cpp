// Loading, listing, creating, saving and closing meshes, and loading dataset files into them.
#include <memory>

#include "api/api_support.hpp"
#include "core/driver_registry.hpp"
#include "core/status.hpp"
#include "io/probe_session.hpp"
#include "util/file_contents.hpp"
#include "util/uri.hpp"

using namespace mdal;
using namespace mdal::api;

namespace {

void recordFileNotFound(const std::string &file) {
  recordError(Err_FileNotFound, "File " + file + " could not be found");
}

void recordInvalidMeshFile() { recordError(Err_FileNotFound, "Mesh file is not valid (null)"); }

// The URI taken apart, when it names a file that exists; records 2 otherwise (a null URI too).
// This check comes before any driver lookup, so `Nope:"/missing"` reports the missing file.
bool parseExistingFile(const char *uri, ParsedUri &parsed) {
  if (uri == nullptr) {
    recordInvalidMeshFile();
    return false;
  }
  parsed = parseMeshUri(uri);
  if (!fileExists(parsed.file)) {
    recordFileNotFound(parsed.file);
    return false;
  }
  return true;
}

// One load attempt. The status is reset first, as every loader does, so a successful load leaves
// only what the loader itself recorded. A throwing driver counts as a failed attempt.
std::unique_ptr<Mesh> loadWith(const Driver &driver, const ParsedUri &uri) {
  std::unique_ptr<Mesh> mesh;
  try {
    resetStatus();
    mesh = driver.load(uri.file, uri.meshName);
  } catch (...) {
    recordCurrentException();
    return nullptr;
  }
  if (mesh) {
    if (mesh->driverName.empty()) mesh->driverName = driver.name();
    if (mesh->uri.empty()) mesh->uri = uri.file;
  }
  return mesh;
}

bool probeMesh(const Driver &driver, const std::string &file) {
  if (!driver.has(kReadMesh)) return false;
  try {
    return driver.canReadMesh(file);
  } catch (...) {
    return false;  // a probe that cannot read the file does not accept it
  }
}

MDAL_MeshH release(std::unique_ptr<Mesh> mesh) { return mesh.release(); }

// The checks shared by MDAL_SaveMesh and MDAL_SaveMeshWithUri once file and driver name are known.
void saveMesh(MDAL_MeshH handle, const std::string &file, const std::string &driverName, const std::string &meshName) {
  const Driver *driver = findDriver(driverName);
  if (driver == nullptr) {
    recordError(Err_MissingDriver, "No driver with name: " + driverName);
    return;
  }
  if (!driver->has(kSaveMesh)) {
    recordError(Err_MissingDriverCapability, "Driver " + driverName + " does not have SaveMesh capability");
    return;
  }
  Mesh *mesh = toMesh(handle);
  if (mesh == nullptr) {
    recordInvalidMesh();
    return;
  }
  if (driver->info().faceVerticesMaximumCount < mesh->faceVerticesMaximumCount) {
    recordError(Err_IncompatibleMesh, "Mesh is incompatible with driver " + driverName);
    return;
  }
  if (!loadGeometry(*mesh)) return;
  driver->save(file, meshName, *mesh);
}

}  // namespace

MDAL_MeshH MDAL_LoadMesh(const char *uri) {
  return guarded<MDAL_MeshH>(nullptr, [&]() -> MDAL_MeshH {
    ParsedUri parsed;
    if (!parseExistingFile(uri, parsed)) return nullptr;
    if (!parsed.driver.empty()) {
      const Driver *driver = findDriver(parsed.driver);
      if (driver == nullptr) {
        recordError(Err_MissingDriver, "Could not find driver with name: " + parsed.driver);
        return nullptr;
      }
      if (!driver->has(kReadMesh)) return nullptr;
      return release(loadWith(*driver, parsed));
    }
    ProbeSession probes;  // the probes share their opens of the file; the loading driver has its own
    for (const auto &driver : registeredDrivers()) {
      if (!probeMesh(*driver, parsed.file)) continue;
      probes.end();
      if (std::unique_ptr<Mesh> mesh = loadWith(*driver, parsed)) return release(std::move(mesh));
    }
    recordError(Err_UnknownFormat, "Unable to load mesh (null)");
    return nullptr;
  });
}

const char *MDAL_MeshNames(const char *uri) {
  return guarded<const char *>(kEmptyString, [&]() -> const char * {
    ParsedUri parsed;
    // A null URI gives a null pointer, a missing file the empty list.
    if (!parseExistingFile(uri, parsed)) return uri == nullptr ? nullptr : kEmptyString;
    if (!parsed.driver.empty()) {
      const Driver *driver = findDriver(parsed.driver);
      if (driver == nullptr) {
        recordError(Err_MissingDriver, "No such driver with name " + parsed.driver);
        return kEmptyString;
      }
      return sharedString(driver->buildUri(parsed.file));
    }
    ProbeSession probes;
    for (const auto &driver : registeredDrivers()) {
      if (!probeMesh(*driver, parsed.file)) continue;
      probes.end();
      return sharedString(driver->buildUri(parsed.file));
    }
    return kEmptyString;
  });
}

void MDAL_CloseMesh(MDAL_MeshH mesh) {
  guardedVoid([&] { std::unique_ptr<Mesh> owned(toMesh(mesh)); });
}

MDAL_MeshH MDAL_CreateMesh(MDAL_DriverH driver) {
  return guarded<MDAL_MeshH>(nullptr, [&]() -> MDAL_MeshH {
    const Driver *found = toDriver(driver);
    if (found == nullptr) {
      recordInvalidDriver();
      return nullptr;
    }
    return release(std::make_unique<Mesh>(found->name()));
  });
}

void MDAL_SaveMesh(MDAL_MeshH mesh, const char *meshFile, const char *driver) {
  guardedVoid([&] {
    resetStatus();
    if (meshFile == nullptr) {
      recordInvalidMeshFile();
      return;
    }
    if (driver == nullptr) {
      recordError(Err_MissingDriver, "No driver with name: (null)");
      return;
    }
    saveMesh(mesh, meshFile, driver, "");
  });
}

void MDAL_SaveMeshWithUri(MDAL_MeshH mesh, const char *uri) {
  guardedVoid([&] {
    resetStatus();
    if (uri == nullptr) {
      recordInvalidMeshFile();
      return;
    }
    const ParsedUri parsed = parseMeshUri(uri);
    if (parsed.file.empty()) {
      recordInvalidMeshFile();
      return;
    }
    saveMesh(mesh, parsed.file, parsed.driver, parsed.meshName);
  });
}

void MDAL_M_LoadDatasets(MDAL_MeshH mesh, const char *datasetFile) {
  guardedVoid([&] {
    if (datasetFile == nullptr) {
      recordError(Err_FileNotFound, "Dataset file is not valid (null)");
      return;
    }
    Mesh *target = toMesh(mesh);
    if (target == nullptr) {
      recordInvalidMesh();
      return;
    }
    const std::string file = datasetFile;
    if (!fileExists(file)) {
      recordFileNotFound(file);
      return;
    }
    ProbeSession probes;
    for (const auto &driver : registeredDrivers()) {
      if (!driver->has(kReadDatasets)) continue;
      bool accepted = false;
      try {
        accepted = driver->canReadDatasets(file);
      } catch (...) {
        accepted = false;
      }
      if (!accepted) continue;
      probes.end();
      if (driver->datasetsReadGeometry() && !loadGeometry(*target)) return;
      // The first driver that accepts the file owns the result; there is no fallback.
      // A driver that throws half-way must not leave half of the file's groups behind.
      const size_t groupsBefore = target->groups().size();
      try {
        resetStatus();
        driver->loadDatasets(file, *target);
      } catch (...) {
        while (target->groups().size() > groupsBefore) target->removeGroup(target->groups().size() - 1);
        throw;
      }
      return;
    }
    recordError(Err_UnknownFormat, "No driver was able to load requested file: " + file);
  });
}
