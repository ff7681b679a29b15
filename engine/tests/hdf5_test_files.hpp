// Small HDF5 files written straight through the HDF5 C library, for the readers' tests: groups,
// datasets of numbers and strings and attributes at any path (missing parent groups are made).
#pragma once

#include <hdf5.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zorvane_test {

// Declared without a body, so a dataset of an element type that has no specialization below fails
// to link. The ids returned are HDF5's predefined types, which callers must not close.
template <typename T>
hid_t nativeType();
template <>
inline hid_t nativeType<double>() {
  return H5T_NATIVE_DOUBLE;
}
template <>
inline hid_t nativeType<float>() {
  return H5T_NATIVE_FLOAT;
}
template <>
inline hid_t nativeType<int>() {
  return H5T_NATIVE_INT;
}
template <>
inline hid_t nativeType<uint8_t>() {
  return H5T_NATIVE_UINT8;
}

// Owns the file and one link property list, which group(), dataset() and strings() pass on so that
// parent groups get made. The calls return the writer for chaining, and the file is closed only
// when the writer is destroyed, so let it go out of scope before reading the file back.
class Hdf5Writer {
 public:
  explicit Hdf5Writer(const std::string &path) {
    file_ = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    links_ = H5Pcreate(H5P_LINK_CREATE);
    H5Pset_create_intermediate_group(links_, 1);
  }
  ~Hdf5Writer() {
    H5Pclose(links_);
    H5Fclose(file_);
  }
  // A copy would close the same two ids a second time.
  Hdf5Writer(const Hdf5Writer &) = delete;
  Hdf5Writer &operator=(const Hdf5Writer &) = delete;

  Hdf5Writer &group(const std::string &path) {
    H5Gclose(H5Gcreate2(file_, path.c_str(), links_, H5P_DEFAULT, H5P_DEFAULT));
    return *this;
  }

  template <typename T>
  Hdf5Writer &dataset(const std::string &path, const std::vector<hsize_t> &dims, const std::vector<T> &values) {
    hid_t space = H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr);
    hid_t set = H5Dcreate2(file_, path.c_str(), nativeType<T>(), space, links_, H5P_DEFAULT, H5P_DEFAULT);
    // H5S_ALL writes the whole extent, so `values` must hold the product of `dims` elements, in
    // row-major order. With no values the dataset is created but not written.
    if (!values.empty()) H5Dwrite(set, nativeType<T>(), H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
    H5Dclose(set);
    H5Sclose(space);
    return *this;
  }

  // A list of fixed-length strings (one string for a single value).
  Hdf5Writer &strings(const std::string &path, const std::vector<std::string> &values) {
    // The longest string plus its terminator sets the width of every slot: "ab" and "wxyz" give 5,
    // so the second starts at byte 5 of 10. Starting from 1 keeps the type's size above zero.
    size_t width = 1;
    for (const std::string &v : values) width = std::max(width, v.size() + 1);
    std::vector<char> bytes(width * values.size(), '\0');
    for (size_t i = 0; i < values.size(); ++i) values[i].copy(bytes.data() + i * width, values[i].size());
    hid_t type = stringType(width);
    const hsize_t count = values.size();
    hid_t space = H5Screate_simple(1, &count, nullptr);
    hid_t set = H5Dcreate2(file_, path.c_str(), type, space, links_, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(set, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data());
    H5Dclose(set);
    H5Sclose(space);
    H5Tclose(type);
    return *this;
  }

  // The object must already exist, since attributes do not create their path.
  Hdf5Writer &attribute(const std::string &object, const std::string &name, const std::string &value) {
    hid_t type = stringType(value.size() + 1);
    writeAttribute(object, name, type, value.c_str());
    H5Tclose(type);
    return *this;
  }
  Hdf5Writer &attribute(const std::string &object, const std::string &name, double value) {
    writeAttribute(object, name, H5T_NATIVE_DOUBLE, &value);
    return *this;
  }

 private:
  // Copies the predefined type because that one cannot be modified; the caller closes the copy.
  static hid_t stringType(size_t width) {
    hid_t type = H5Tcopy(H5T_C_S1);
    H5Tset_size(type, width);
    H5Tset_strpad(type, H5T_STR_NULLTERM);
    return type;
  }

  void writeAttribute(const std::string &object, const std::string &name, hid_t type, const void *value) {
    hid_t space = H5Screate(H5S_SCALAR);
    // H5Oopen takes a group or a dataset alike.
    hid_t target = H5Oopen(file_, object.c_str(), H5P_DEFAULT);
    hid_t attribute = H5Acreate2(target, name.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT);
    H5Awrite(attribute, type, value);
    H5Aclose(attribute);
    H5Oclose(target);
    H5Sclose(space);
  }

  hid_t file_;
  hid_t links_;
};

}  // namespace zorvane_test
