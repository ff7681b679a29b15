// DatasetAdapter construction, value exports and metadata; the imports are in
// dataset_adapter_import.cpp.
#include "dataset_adapter.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "numpy_api.hpp"
#include "support/metadata.hpp"

namespace {

// MDAL hands values out in blocks of this many elements, one MDAL_D_data call per block.
constexpr int kBlockSize = 1024;

// Records the failed import in MDAL's status; the import's exception stays set for the caller.
OwnedRef importFailure() {
  MDAL_SetStatus(Error, Err_FailToWriteToDisk, kNumpyImportFailure);
  return OwnedRef();
}

// Copies `count` elements of `elementBytes` bytes each from MDAL into `destination`, block by
// block. The destination is an array made here, packed and C-contiguous, so MDAL can write into it
// directly. False when MDAL answers fewer (or more) elements than asked for any block.
bool copyBlocks(MDAL_DatasetH dataset, MDAL_DataType type, int count, std::size_t elementBytes, char *destination) {
  for (int start = 0; start < count;) {
    const int n = std::min(kBlockSize, count - start);
    const int copied = MDAL_D_data(dataset, start, n, type, destination + std::size_t(start) * elementBytes);
    if (copied != n) {
      return false;
    }
    start += n;
  }
  return true;
}

char *arrayData(const OwnedRef &array) {
  return static_cast<char *>(PyArray_DATA(reinterpret_cast<PyArrayObject *>(array.get())));
}

}  // namespace

DatasetAdapter::DatasetAdapter(MDAL_DatasetGroupH group) {
  if (import_numpy_api() != 0) {
    // Without NumPy the adapter cannot make arrays; it then answers as one without a group.
    PyErr_Clear();
    return;
  }
  group_handle = group;
}

int DatasetAdapter::import_numpy_api() { return datasetNumpy().import_numpy_api(); }

OwnedRef DatasetAdapter::makePlaceholder() const {
  if (!datasetNumpy().imported() && import_numpy_api() != 0) {
    return OwnedRef();
  }
  return datasetNumpy().newPlaceholder();
}

namespace {

// The steps every export takes before asking MDAL for values: without a group it answers the
// placeholder; otherwise it resets MDAL's status and imports NumPy's C API, recording a failed
// import. `body(group)` makes the export's answer once both succeeded.
template <class Body>
OwnedRef whenExportable(const DatasetAdapter &adapter, Body &&body) {
  if (!adapter.groupHandle()) {
    return adapter.makePlaceholder();
  }
  MDAL_ResetStatus();
  if (DatasetAdapter::import_numpy_api() != 0) {
    return importFailure();
  }
  return body(adapter.groupHandle());
}

// A new array of `length` elements, each the fields `names` of type `format`, filled from
// `dataset` with MDAL values of `type` (one `Value` per field). Answers the placeholder where MDAL
// cannot give the values: a negative length, a dtype NumPy refuses (status recorded), or a block
// MDAL answers short. Null only with a Python exception (an allocation failure).
template <class Value>
OwnedRef exportBlocks(const DatasetAdapter &adapter, MDAL_DatasetH dataset, MDAL_DataType type,
                      const std::vector<std::string> &names, const char *format, int length) {
  if (length < 0) {
    return adapter.makePlaceholder();
  }
  const std::vector<std::string> formats(names.size(), format);
  bool descrFailed = false;
  OwnedRef array = datasetNumpy().newStructuredArray(names, formats, length, &descrFailed);
  if (!array) {
    if (!descrFailed) {
      return OwnedRef();
    }
    PyErr_Clear();
    MDAL_SetStatus(Error, Err_UnsupportedElement, "Unable to build numpy dtype");
    return adapter.makePlaceholder();
  }
  if (!copyBlocks(dataset, type, length, names.size() * sizeof(Value), arrayData(array))) {
    return adapter.makePlaceholder();
  }
  return array;
}

}  // namespace

OwnedRef DatasetAdapter::exportValues(int index) const {
  return whenExportable(*this, [&](MDAL_DatasetGroupH group) {
    MDAL_DatasetH dataset = MDAL_G_dataset(group, index);
    const int count = MDAL_D_valueCount(dataset);
    const bool scalar = MDAL_G_hasScalarData(group);
    MDAL_DataType type;
    switch (MDAL_G_dataLocation(group)) {
      case DataOnVertices:
      case DataOnFaces:
      case DataOnEdges: type = scalar ? SCALAR_DOUBLE : VECTOR_2D_DOUBLE; break;
      case DataOnVolumes: type = scalar ? SCALAR_VOLUMES_DOUBLE : VECTOR_2D_VOLUMES_DOUBLE; break;
      default: return makePlaceholder();
    }
    using Names = std::vector<std::string>;
    return exportBlocks<double>(*this, dataset, type, scalar ? Names{"U"} : Names{"U", "V"}, "f8", count);
  });
}

OwnedRef DatasetAdapter::exportIntegers(int index, int dataType) const {
  return whenExportable(*this, [&](MDAL_DatasetGroupH group) {
    // One integer per face of the mesh; MDAL's 32-bit integers go into the "u4" field bit for bit.
    const int length = MDAL_M_faceCount(MDAL_G_mesh(group));
    MDAL_DatasetH dataset = MDAL_G_dataset(group, index);
    return exportBlocks<std::int32_t>(*this, dataset, MDAL_DataType(dataType), {"value"}, "u4", length);
  });
}

OwnedRef DatasetAdapter::exportLevelCounts(int index) const {
  return exportIntegers(index, VERTICAL_LEVEL_COUNT_INTEGER);
}

OwnedRef DatasetAdapter::exportFaceToVolume(int index) const {
  return exportIntegers(index, FACE_INDEX_TO_VOLUME_INDEX_INTEGER);
}

OwnedRef DatasetAdapter::exportLevelValues(int index) const {
  return whenExportable(*this, [&](MDAL_DatasetGroupH group) {
    MDAL_DatasetH dataset = MDAL_G_dataset(group, index);
    const long long length = static_cast<long long>(MDAL_D_valueCount(dataset)) + MDAL_M_faceCount(MDAL_G_mesh(group));
    if (length > INT32_MAX) {
      return makePlaceholder();
    }
    return exportBlocks<double>(*this, dataset, VERTICAL_LEVEL_DOUBLE, {"value"}, "f8", int(length));
  });
}

OwnedRef DatasetAdapter::readMetadata() const {
  if (!group_handle) {
    return makePlaceholder();
  }
  MDAL_DatasetGroupH group = group_handle;
  return metadataDict(
      MDAL_G_metadataCount(group), [group](int i) { return MDAL_G_metadataKey(group, i); },
      [group](int i) { return MDAL_G_metadataValue(group, i); });
}

int DatasetAdapter::writeMetadata(const EncodedMetadata &entries) {
  MDAL_ResetStatus();
  if (!group_handle) {
    MDAL_SetStatus(Error, Err_InvalidData, "Invalid Data Group (null)");
    return MDAL_LastStatus();
  }
  for (const auto &[key, value] : entries) {
    MDAL_G_setMetadata(group_handle, PyBytes_AS_STRING(key.get()), PyBytes_AS_STRING(value.get()));
  }
  return MDAL_LastStatus();
}
