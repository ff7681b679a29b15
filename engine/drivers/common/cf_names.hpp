// What a CF variable's names say it holds: a scalar, one component of a vector, or the magnitude
// or direction of a polar vector, and the name of the group it belongs to.
#pragma once

#include <string>

namespace mdal {

enum class CfComponent { Scalar, X, Y, Magnitude, Direction };

struct CfRole {
  CfComponent component = CfComponent::Scalar;
  std::string groupName;
  bool fromDirection = false;  // a direction the flow comes from: half a turn off the vector's
};

// The UGRID rules: the long name when it is not empty (x/y phrases such as "x-component",
// "eastward", "u component of"; " magnitude" and "direction" for polar vectors), else the standard
// name ("_x_"/"eastward_", "_y_"/"northward_", "_from_direction"/"_to_direction"), else the
// variable name itself.
CfRole ugridRole(const std::string &longName, const std::string &standardName, const std::string &variableName);

// The 3Di rules: " in x direction" / " in y direction" in the long name, else "_x_" / "_y_" in the
// standard name.
CfRole threeDiRole(const std::string &longName, const std::string &standardName, const std::string &variableName);

}  // namespace mdal
