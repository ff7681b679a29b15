/*
 * Decides what a variable holds by searching its names for fixed, case-sensitive phrases, and
 * forms the group name by cutting the phrase out. The parts of a vector must end up with exactly
 * the same group name, since addCfGroups pairs them by it. The tests run in order and the first
 * match wins. ugridRole and threeDiRole pick the name to search: a later name is used only when
 * the earlier ones are empty, not when they merely match no phrase.
 */
#include "drivers/common/cf_names.hpp"

#include <initializer_list>
#include <string_view>

#include "util/text.hpp"

namespace mdal {
namespace {

bool contains(const std::string &text, std::string_view part) { return text.find(part) != std::string::npos; }

bool containsAny(const std::string &text, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts)
    if (contains(text, part)) return true;
  return false;
}

// Removes the first occurrence of each part in turn (longest phrases first in the lists below).
std::string without(std::string text, std::initializer_list<std::string_view> parts) {
  // Order matters: "velocity, x-component" loses ", x-component" and becomes "velocity", whereas
  // removing "x-component" first would leave the comma behind.
  for (std::string_view part : parts) {
    const size_t at = text.find(part);
    if (at != std::string::npos) text.erase(at, part.size());
  }
  return std::string(trim(text, " "));
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  // Only the first occurrence changes; text without it comes back as it was.
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

CfRole role(CfComponent component, std::string name, bool from = false) {
  CfRole result;
  result.component = component;
  result.groupName = std::move(name);
  result.fromDirection = from;
  return result;
}

CfRole fromLongName(const std::string &name) {
  // "x-component of velocity" gives X and "velocity"; the y phrases below mirror these, so both
  // parts get the same name.
  if (containsAny(name, {"x-component", "x component", "u-component", "u component", "eastward", "zonal"}))
    return role(CfComponent::X,
                without(name, {", x-component", "x-component of", "x component of", "u-component of", "u component of",
                               "x-component", "x component", "u-component", "u component", "eastward", "zonal"}));
  if (containsAny(name, {"y-component", "y component", "v-component", "v component", "northward", "meridional"}))
    return role(CfComponent::Y,
                without(name, {", y-component", "y-component of", "y component of", "v-component of", "v component of",
                               "y-component", "y component", "v-component", "v component", "northward", "meridional"}));
  // Changing "speed" to "velocity" lets polar parts meet: "flow speed magnitude" and "flow
  // velocity direction" both become "flow velocity".
  if (contains(name, " magnitude"))
    return role(CfComponent::Magnitude, replaced(without(name, {" magnitude"}), "speed", "velocity"));
  const size_t direction = name.find("direction");
  if (direction != std::string::npos) {
    const bool from = contains(name, "from direction");
    // "<quantity> from direction relative true north": the quantity is what comes before.
    std::string base = name.substr(0, direction);
    // For "wind from direction" the base is "wind from "; dropping the tail and trimming leaves
    // "wind", the same as for "wind to direction". Only the from flag tells the two apart.
    for (std::string_view tail : {"from ", "to "})
      if (endsWith(base, tail)) base.erase(base.size() - tail.size());
    return role(CfComponent::Direction, replaced(std::string(trim(base, " ")), "speed", "velocity"), from);
  }
  return role(CfComponent::Scalar, name);
}

CfRole fromStandardName(const std::string &name) {
  // "eastward_wind" and "northward_wind" both become "wind".
  if (containsAny(name, {"_x_", "eastward_"})) return role(CfComponent::X, without(name, {"eastward_", "_x_"}));
  if (containsAny(name, {"_y_", "northward_"})) return role(CfComponent::Y, without(name, {"northward_", "_y_"}));
  if (contains(name, "_from_direction")) return role(CfComponent::Direction, without(name, {"_from_direction"}), true);
  if (contains(name, "_to_direction")) return role(CfComponent::Direction, without(name, {"_to_direction"}));
  return role(CfComponent::Scalar, name);
}

}  // namespace

CfRole ugridRole(const std::string &longName, const std::string &standardName, const std::string &variableName) {
  // A long name without a known phrase makes the variable a scalar, even if its standard name
  // would mark it as a component.
  if (!longName.empty()) return fromLongName(longName);
  if (!standardName.empty()) return fromStandardName(standardName);
  return role(CfComponent::Scalar, variableName);
}

CfRole threeDiRole(const std::string &longName, const std::string &standardName, const std::string &variableName) {
  if (!longName.empty()) {
    // These rules yield only x, y or scalar, so no polar vectors arise from them.
    if (contains(longName, " in x direction")) return role(CfComponent::X, without(longName, {" in x direction"}));
    if (contains(longName, " in y direction")) return role(CfComponent::Y, without(longName, {" in y direction"}));
    return role(CfComponent::Scalar, longName);
  }
  if (!standardName.empty()) {
    // The marker shrinks to one underscore to keep the words apart: "sea_water_x_velocity" becomes
    // "sea_water_velocity", as does its y counterpart.
    if (contains(standardName, "_x_")) return role(CfComponent::X, replaced(standardName, "_x_", "_"));
    if (contains(standardName, "_y_")) return role(CfComponent::Y, replaced(standardName, "_y_", "_"));
    return role(CfComponent::Scalar, standardName);
  }
  return role(CfComponent::Scalar, variableName);
}

}  // namespace mdal
