/*
 * Opens GDAL datasets and reads their metadata, turning GDAL's error reports into text for the
 * caller. An open registers the drivers once, takes the shared format library lock, and installs
 * an error capture before it calls GDAL. The dataset then lives in a shared handle whose
 * destructor takes the same lock to close it. The metadata reader takes no lock itself and relies
 * on the caller's.
 */
#include "io/gdal_dataset.hpp"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>

#include "core/status.hpp"
#include "io/format_library_lock.hpp"
#include "util/text.hpp"

namespace mdal {

namespace {

// GDAL's netCDF and HDF5 drivers call the libraries our own wrappers call: one lock for all.
std::recursive_mutex &gdalMutex() { return formatLibraryMutex(); }

// A null-terminated list of C strings over `items`, for GDAL's char** parameters.
std::vector<const char *> cStringList(const std::vector<std::string> &items) {
  // The pointers borrow the characters of `items`, which must outlive the list and stay unchanged.
  std::vector<const char *> list;
  list.reserve(items.size() + 1);
  for (const std::string &item : items) list.push_back(item.c_str());
  list.push_back(nullptr);
  return list;
}

}  // namespace

void ensureGdalRegistered() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto lock = gdalLock();
    GDALAllRegister();
  });
}

std::unique_lock<std::recursive_mutex> gdalLock() { return std::unique_lock<std::recursive_mutex>(gdalMutex()); }

GdalErrorCapture::GdalErrorCapture() { CPLPushErrorHandlerEx(&GdalErrorCapture::handler, this); }

GdalErrorCapture::~GdalErrorCapture() { CPLPopErrorHandler(); }

void CPL_STDCALL GdalErrorCapture::handler(CPLErr level, CPLErrorNum number, const char *message) {
  auto *capture = static_cast<GdalErrorCapture *>(CPLGetErrorHandlerUserData());
  const std::string text = message ? message : "";
  // A later failure replaces an earlier one; warnings are just logged.
  if (capture && (level == CE_Failure || level == CE_Fatal)) capture->lastFailure_ = text;
  logDebug("GDAL " + std::to_string(static_cast<int>(number)) + ": " + text);
}

std::shared_ptr<GdalDataset> GdalDataset::open(const std::string &path, unsigned kind,
                                               const std::vector<std::string> &allowedDrivers, std::string &error) {
  // Registration comes before the lock: a thread waiting on the once flag with the lock held could
  // block the registering thread, which needs that lock.
  ensureGdalRegistered();
  auto lock = gdalLock();
  GdalErrorCapture capture;
  const std::vector<const char *> drivers = cStringList(allowedDrivers);
  // A null driver list lets GDAL try every driver, so an empty `allowedDrivers` means no
  // restriction.
  GDALDatasetH handle = GDALOpenEx(path.c_str(), kind | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                                   allowedDrivers.empty() ? nullptr : drivers.data(), nullptr, nullptr);
  if (handle == nullptr) {
    error = capture.lastFailure().empty() ? "GDAL cannot open " + path : capture.lastFailure();
    return nullptr;
  }
  return std::shared_ptr<GdalDataset>(new GdalDataset(handle));
}

GdalDataset::~GdalDataset() {
  auto lock = gdalLock();
  GdalErrorCapture capture;  // a close that fails (PAM side file) must not print
  GDALClose(handle_);
}

std::vector<MetadataItem> gdalMetadata(GDALMajorObjectH object, const char *domain) {
  std::vector<MetadataItem> items;
  char **list = GDALGetMetadata(object, domain);
  for (int i = 0; list != nullptr && list[i] != nullptr; ++i) {
    // CPLParseNameValue allocates the key, freed below once copied; an entry without a separator
    // leaves it null and is skipped.
    char *key = nullptr;
    const char *value = CPLParseNameValue(list[i], &key);
    if (key == nullptr) continue;
    items.push_back({key, value ? value : ""});
    CPLFree(key);
  }
  return items;
}

std::string metadataValue(const std::vector<MetadataItem> &items, const std::string &key) {
  const std::string wanted = toLower(key);
  // The first match wins when keys differ only in case.
  for (const MetadataItem &item : items)
    if (toLower(item.key) == wanted) return item.value;
  return "";
}

}  // namespace mdal
