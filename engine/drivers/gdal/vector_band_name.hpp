// Which bands of a raster are the x or y component of a vector quantity, told by their names
// ("u-component of wind", "Eastward velocity", ...), and the name of the vector they make.
#pragma once

#include <string>

namespace mdal {

enum class VectorComponent { None, X, Y };

struct VectorBandName {
  VectorComponent component = VectorComponent::None;
  std::string groupName;  // the band name without its component words (the name itself for None)
};

// Case-insensitive: "U wind component", "u-component", "u component", a leading "u-",
// "x-component", "x component", a leading "x-", "eastward" and "zonal" mark x; the v/y/northward/
// meridional counterparts mark y. The marking words are removed ("u-component of wind" -> "wind",
// "10 metre U wind component" -> "10 metre wind") and the rest trimmed.
VectorBandName parseVectorBandName(const std::string &bandName);

}  // namespace mdal
