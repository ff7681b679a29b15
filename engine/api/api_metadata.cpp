/*
 * Both getters find their entry through one range check and return its text through the shared
 * string buffer, so a second getter call on the same thread overwrites the first result. The
 * caller chooses the status for a bad index. The setter always records Err_InvalidData for a null
 * argument and then leaves the list untouched.
 */
#include "api/api_metadata.hpp"

#include <string>

#include "api/api_support.hpp"
#include "core/status.hpp"

namespace mdal::api {
namespace {

// Negative indices are out of range too (MDAL does not check them and crashes).
const Metadata::Entry *metadataEntry(const Metadata &metadata, int index, MDAL_Status badIndex) {
  if (index < 0 || static_cast<size_t>(index) >= metadata.size()) {
    recordError(badIndex, "Requested index: " + std::to_string(index) + " is out of scope for metadata");
    return nullptr;
  }
  return &metadata.at(static_cast<size_t>(index));
}

}  // namespace

const char *metadataKey(const Metadata &metadata, int index, MDAL_Status badIndex) {
  const Metadata::Entry *entry = metadataEntry(metadata, index, badIndex);
  return entry ? sharedString(entry->first) : kEmptyString;
}

const char *metadataValue(const Metadata &metadata, int index, MDAL_Status badIndex) {
  const Metadata::Entry *entry = metadataEntry(metadata, index, badIndex);
  return entry ? sharedString(entry->second) : kEmptyString;
}

void setMetadata(Metadata &metadata, const char *key, const char *val) {
  // The key is tested first, so when both pointers are null only the key is reported.
  if (key == nullptr) {
    recordError(Err_InvalidData, "Passed pointer key is not valid (null)");
  } else if (val == nullptr) {
    recordError(Err_InvalidData, "Passed pointer val is not valid (null)");
  } else {
    metadata.set(key, val);
  }
}

}  // namespace mdal::api
