/*
 * Turns raw variable names into dataset groups, and group names back into the bytes of a name
 * record. planGroups() passes each name through roleOfVariable() and joins the variables whose
 * cleaned names are equal, so the two components of a vector meet when their axis words reduce to
 * the same text. The plans hold variable indices, not values, and no state is kept between calls.
 */
#include "drivers/selafin/selafin_names.hpp"

#include <algorithm>
#include <cstring>

#include "util/text.hpp"

namespace mdal::selafin {

namespace {

constexpr size_t kNameBytes = 32;
constexpr size_t kVectorNameBytes = 27;

void replaceAll(std::string &text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement is not itself searched. `from`
  // must not be empty, or the loop would not end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

bool contains(const std::string &text, std::string_view part) { return text.find(part) != std::string::npos; }

struct ComponentWords {
  std::string_view word;  // replaced by `replacement`
  std::string_view replacement;
  std::string_view axisWords;  // removed
  Component component;
};

// The first matching row wins, so its order decides for a name that fits several.
constexpr ComponentWords kComponentWords[] = {
    {"velocity u", "velocity", "along x", Component::X},
    {"velocity v", "velocity", "along y", Component::Y},
    {"vitesse u", "vitesse", "suivant x", Component::X},
    {"vitesse v", "vitesse", "suivant y", Component::Y},
};

}  // namespace

VariableRole roleOfVariable(std::string_view rawName) {
  // Writers pad vector names with NUL bytes: the name ends at the first.
  rawName = rawName.substr(0, std::min(rawName.find('\0'), rawName.size()));
  VariableRole role;
  role.groupName = toLower(trim(rawName));
  role.groupName.erase(std::remove(role.groupName.begin(), role.groupName.end(), '/'), role.groupName.end());
  for (const ComponentWords &words : kComponentWords) {
    if (!contains(role.groupName, words.word) && !contains(role.groupName, words.axisWords)) continue;
    // "Velocity U m/s" ends up as "velocity m/s", and so does its V partner; planGroups() relies
    // on that.
    replaceAll(role.groupName, words.word, words.replacement);
    replaceAll(role.groupName, words.axisWords, "");
    role.component = words.component;
    break;
  }
  return role;
}

std::vector<GroupPlan> planGroups(const std::vector<std::string> &rawNames) {
  std::vector<GroupPlan> groups;
  for (size_t variable = 0; variable < rawNames.size(); ++variable) {
    const VariableRole role = roleOfVariable(rawNames[variable]);
    const bool isScalar = role.component == Component::Scalar;
    auto group =
        std::find_if(groups.begin(), groups.end(), [&](const GroupPlan &g) { return g.name == role.groupName; });
    if (group == groups.end()) {
      groups.push_back(GroupPlan{role.groupName, isScalar, -1, -1});
      // push_back() may move the storage, so the iterator is taken again.
      group = groups.end() - 1;
    }
    // One component makes the whole group a vector: "velocity" followed by "velocity v" gives a
    // single vector group with x = 0 and y = 1.
    if (!isScalar) group->isScalar = false;
    // A later variable of the same name takes the place of the earlier one.
    if (role.component == Component::Y)
      group->yVariable = static_cast<int>(variable);
    else
      group->xVariable = static_cast<int>(variable);
  }
  return groups;
}

std::string variableRecordName(const std::string &groupName, Component component) {
  if (component == Component::Scalar) {
    std::string name = groupName.substr(0, kNameBytes);
    name.resize(kNameBytes, ' ');
    return name;
  }
  std::string name = groupName.substr(0, kVectorNameBytes);
  name += component == Component::X ? " along x" : " along y";
  name.resize(kNameBytes, '\0');
  return name;
}

}  // namespace mdal::selafin
