// Dataset values read from netCDF variables on demand: one time step of a scalar variable, of an
// x/y pair, or of a magnitude/direction pair turned into x/y.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "core/value_source.hpp"
#include "io/netcdf_file.hpp"

namespace mdal {

// One netCDF variable laid out as (time, element), (element, time) or (element).
struct CfVariable {
  int id = -1;
  bool hasTime = false;
  bool timeFirst = true;
  std::optional<double> fillValue;  // read as NaN
  // Classified values: value k stands for the k-th class, whose mid-point replaces it (used for
  // the parts of polar vectors). Empty for plain values.
  std::vector<double> classMidpoints;
};

enum class CfVectorKind { Scalar, Cartesian, Polar };

struct CfSourceLayout {
  std::shared_ptr<const NetcdfFile> file;
  CfVectorKind kind = CfVectorKind::Scalar;
  CfVariable first;   // scalar, x or magnitude
  CfVariable second;  // y or direction
  bool fromDirection = false;
  size_t elementCount = 0;  // elements of the mesh the values belong to
  // Mesh element i is file element selection[i] (3Di's sub-meshes); empty: the same index.
  std::shared_ptr<const std::vector<size_t>> selection;
};

class CfValueSource final : public ValueSource {
 public:
  CfValueSource(std::shared_ptr<const CfSourceLayout> layout, size_t timeIndex)
      : layout_(std::move(layout)), timeIndex_(timeIndex) {}

  bool readValues(size_t first, size_t count, double *out, std::string &message) const override;

 private:
  // Values of mesh elements [first, first + count) of one variable.
  bool readElements(const CfVariable &variable, size_t first, size_t count, double *out, std::string &message) const;
  bool readFileElements(const CfVariable &variable, size_t first, size_t count, double *out,
                        std::string &message) const;

  std::shared_ptr<const CfSourceLayout> layout_;
  size_t timeIndex_;
};

}  // namespace mdal
