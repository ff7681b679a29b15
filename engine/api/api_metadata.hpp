// The metadata calls shared by meshes and dataset groups, which hold the same kind of list and
// differ only in the status a bad index records.
#pragma once

#include "core/metadata.hpp"
#include "mdal.h"

namespace mdal::api {

// The key or value of entry `index` (kEmptyString, with `badIndex` recorded, when out of range).
const char *metadataKey(const Metadata &metadata, int index, MDAL_Status badIndex);
const char *metadataValue(const Metadata &metadata, int index, MDAL_Status badIndex);

// Sets `key` to `val`, or records which of the two is null.
void setMetadata(Metadata &metadata, const char *key, const char *val);

}  // namespace mdal::api
