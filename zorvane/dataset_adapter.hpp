// DatasetAdapter: the native object behind a DatasetGroup. It holds the MDAL group handle (owned
// by MDAL through its mesh) and turns the group's values, vertical structure and metadata into
// NumPy arrays and dicts, and arrays back into datasets.
//
// MDAL failures are reported through MDAL's last status (or the placeholder array), never raised.
// Input that would make MDAL or the adapter read outside an array is refused by throwing
// std::invalid_argument, which the entry points turn into ValueError; nothing is added then.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "mdal.h"
#include "support/metadata.hpp"
#include "support/owned_ref.hpp"

class DatasetAdapter {
 public:
  // Stores `group` only when NumPy's C API can be imported; otherwise the adapter behaves as
  // one without a group (the import's exception is cleared: the operations report instead).
  explicit DatasetAdapter(MDAL_DatasetGroupH group);
  DatasetAdapter(const DatasetAdapter &) = delete;
  DatasetAdapter &operator=(const DatasetAdapter &) = delete;

  MDAL_DatasetGroupH groupHandle() const { return group_handle; }

  // 0, or -1 with a Python exception set.
  static int import_numpy_api();

  // Each export answers a new reference: the array, or the placeholder when MDAL cannot give
  // the values (the status tells why). Null with a Python exception only when NumPy fails.
  OwnedRef makePlaceholder() const;
  OwnedRef exportValues(int index) const;
  OwnedRef exportLevelCounts(int index) const;
  OwnedRef exportLevelValues(int index) const;
  OwnedRef exportFaceToVolume(int index) const;

  // The number of values MDAL reads from a 2D dataset of `group` at `location`: one per vertex,
  // face or edge of its mesh; -1 where MDAL refuses 2D data without reading any (volumes,
  // invalid locations).
  static long long valuesPerDataset(MDAL_DatasetGroupH group, int location);

  // Adds one dataset at `time` (hours) and answers MDAL's last status; -1 with a Python
  // exception when NumPy cannot describe an argument.
  int addValues(PyObject *values, double time);
  int addValues3D(PyObject *values, PyObject *levelCounts, PyObject *levelValues, double time);

  // A dict of bytes to bytes in MDAL's order; the placeholder without a group.
  OwnedRef readMetadata() const;
  // Encodes every entry of `entries` (a dict of str to str, or None) with the codec `encoding`
  // and sets them; MDAL's last status, or -1 with the encoding's exception, in which case no
  // entry at all reached MDAL.
  int writeMetadata(const EncodedMetadata &entries);

 private:
  // The per-face integers of dataset `index` of MDAL type `dataType`, as field "value" ("u4").
  OwnedRef exportIntegers(int index, int dataType) const;

  MDAL_DatasetGroupH group_handle = nullptr;
};
