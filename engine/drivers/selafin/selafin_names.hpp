// How SELAFIN variables become dataset groups, as MDAL names them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mdal::selafin {

enum class Component { Scalar, X, Y };

struct VariableRole {
  std::string groupName;
  Component component = Component::Scalar;
};

// The 32-character name and unit lowercased and trimmed, '/' removed; velocity components
// ("velocity u" / "along x", French "vitesse u" / "suivant x", and their y partners) name the
// vector group they belong to.
VariableRole roleOfVariable(std::string_view rawName);

// One group of a file: its name, whether it is a vector, and the variables that fill it (-1 for
// a vector component the file does not have).
struct GroupPlan {
  std::string name;
  bool isScalar = true;
  int xVariable = -1;  // the scalar's variable, or the x component
  int yVariable = -1;
};

// The groups of a file's variables, in order of first appearance.
std::vector<GroupPlan> planGroups(const std::vector<std::string> &rawNames);

// The 32 bytes a writer stores for a group's variable: a scalar's name padded with spaces, or a
// vector's name cut to 27 characters with " along x" / " along y", padded with NUL bytes.
std::string variableRecordName(const std::string &groupName, Component component);

}  // namespace mdal::selafin
