/*
 * Turns the variables of a netCDF results file into dataset groups in two passes. The first finds
 * each variable's element and time dimensions, takes its role from the naming rules and collects
 * the parts of a vector under their common group name. The second builds one DatasetGroup per
 * collected name, with a dataset for each time step. The datasets of a group share one
 * CfSourceLayout, which holds the open file, and differ only in the step their CfValueSource is
 * given. The time axis is read once and serves all groups.
 */
#include "drivers/common/cf_groups.hpp"

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "core/mesh.hpp"
#include "drivers/common/cf_names.hpp"
#include "drivers/common/cf_time.hpp"
#include "drivers/common/cf_value_source.hpp"

namespace mdal {

namespace {

// One variable found on an element dimension.
struct FoundVariable {
  // What is needed to read the variable later. The element pointer refers into the request's list,
  // so it is valid only while that request lives.
  CfVariable layout;
  const CfElementDimension *element = nullptr;
  std::string units;
};

// A group being assembled from one or two variables.
struct PendingGroup {
  // Scalar doubles as "no vector part seen yet". Variables can come in any order, so the second
  // slot may fill before the first.
  CfVectorKind kind = CfVectorKind::Scalar;
  std::optional<FoundVariable> first, second;  // scalar/x/magnitude, y/direction
  bool fromDirection = false;
  std::string classification;
};

std::string textOr(const NetcdfFile &file, int variable, const char *name) {
  return file.textAttribute(variable, name).value_or(std::string());
}

std::string formatBound(double value) {
  char text[32];
  // Six significant digits at most: 0.5 gives "0.5" and 1000000 gives "1e+06".
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

bool isMissing(double value, const std::optional<double> &fill) {
  // A bound is open when it is NaN, netCDF's default fill for doubles, or the variable's own fill
  // value, compared exactly.
  return std::isnan(value) || value == NC_FILL_DOUBLE || (fill && value == *fill);
}

// Classified variables name an n x 2 bounds variable: the metadata text and the mid-points.
void readClassification(const NetcdfFile &file, int variable, std::string &text, std::vector<double> &midpoints) {
  const std::optional<std::string> boundsName = file.textAttribute(variable, "flag_bounds");
  // Each early return leaves the text and mid-points empty, which the caller takes as "not
  // classified".
  if (!boundsName) return;
  const int bounds = file.variableId(*boundsName);
  if (bounds < 0) return;
  const std::vector<int> dimensions = file.variableDimensions(bounds);
  if (dimensions.size() != 2 || file.dimensionLength(dimensions[1]) != 2) return;
  std::vector<double> values;
  std::string ignored;
  if (!file.readAllDoubles(bounds, values, ignored)) return;
  const std::optional<double> fill = file.numberAttribute(bounds, "_FillValue");
  // Rows (0, 0.5) and (0.5, fill) give the text "0,0.5;;0.5" and the mid-points 0.25 and 0.5: an
  // open class is represented by the bound it has. A row without bounds still adds an empty entry
  // and a NaN, so later classes keep their positions.
  for (size_t row = 0; row + 1 < values.size(); row += 2) {
    const double low = values[row], high = values[row + 1];
    const bool hasLow = !isMissing(low, fill), hasHigh = !isMissing(high, fill);
    if (row > 0) text.append(";;");
    if (hasLow) text.append(formatBound(low));
    if (hasLow && hasHigh) text.push_back(',');
    if (hasHigh) text.append(formatBound(high));
    midpoints.push_back(hasLow && hasHigh ? (low + high) / 2 : hasLow ? low : hasHigh ? high : std::nan(""));
  }
}

CfRole roleOf(const NetcdfFile &file, int variable, const std::string &name, CfNaming naming) {
  // Absent attributes become empty strings, which is how the naming rules know to go on to the
  // next name.
  const std::string longName = textOr(file, variable, "long_name");
  const std::string standardName = textOr(file, variable, "standard_name");
  return naming == CfNaming::Ugrid ? ugridRole(longName, standardName, name)
                                   : threeDiRole(longName, standardName, name);
}

// The element dimension and time layout of a variable, or false when it is no data variable.
bool locate(const NetcdfFile &file, int variable, const CfGroupsRequest &request, FoundVariable &found) {
  const std::vector<int> dimensions = file.variableDimensions(variable);
  auto elementOf = [&](int dimension) -> const CfElementDimension * {
    for (const CfElementDimension &element : request.elements)
      if (element.dimension == dimension) return &element;
    return nullptr;
  };
  if (dimensions.size() == 1) {
    found.element = elementOf(dimensions[0]);
  } else if (dimensions.size() == 2 && request.timeDimension >= 0) {
    found.layout.hasTime = true;
    // Both orders of time and element are accepted, and the layout records when time comes second.
    // Two dimensions without time among them leave the element null, so the variable is rejected
    // below.
    if (dimensions[0] == request.timeDimension) {
      found.element = elementOf(dimensions[1]);
    } else if (dimensions[1] == request.timeDimension) {
      found.element = elementOf(dimensions[0]);
      found.layout.timeFirst = false;
    }
  }
  if (found.element == nullptr) return false;
  const nc_type type = file.variableType(variable);
  // Text cannot be read as numbers, and type ids above NC_STRING are user-defined types.
  if (type == NC_CHAR || type == NC_STRING || type > NC_STRING) return false;
  found.layout.id = variable;
  return true;
}

}  // namespace

CfTimeAxis readCfTimeAxis(const NetcdfFile &file, int timeDimension, const std::string &timeVariable,
                          const DateTime &fallbackReference) {
  CfTimeAxis axis;
  const int variable = file.variableId(timeVariable);
  const CfTime cf =
      variable >= 0 ? parseCfTime(textOr(file, variable, "units"), textOr(file, variable, "calendar")) : CfTime();
  // A reference time in the file's units takes precedence over the caller's fallback.
  axis.referenceTime = cf.referenceTime.isValid() ? cf.referenceTime : fallbackReference;
  if (timeDimension < 0) return axis;
  const size_t steps = file.dimensionLength(timeDimension);
  // The zeros stay when the time variable is absent or its length differs from the dimension, so
  // the axis still has one entry per step.
  std::vector<double> values(steps, 0.0);
  std::string ignored;
  if (variable >= 0 && file.elementCount(variable) == steps && steps > 0)
    file.readDoubles(variable, {0}, {steps}, values.data(), ignored);
  // Drops the default single step at 0; otherwise a file with three steps would get four times.
  axis.milliseconds.clear();
  for (double value : values) axis.milliseconds.push_back(toMilliseconds(value, cf.unit));
  return axis;
}

bool addCfGroups(const std::shared_ptr<const NetcdfFile> &file, const CfGroupsRequest &request, Mesh &mesh,
                 std::string &) {
  const CfTimeAxis time = readCfTimeAxis(*file, request.timeDimension, request.timeVariable);
  std::map<std::string, PendingGroup> pending;  // sorted by name, byte-wise

  const int variableCount = file->variableCount();
  for (int variable = 0; variable < variableCount; ++variable) {
    const std::string name = file->variableName(variable);
    if (request.ignored && request.ignored(name)) continue;
    FoundVariable found;
    if (!locate(*file, variable, request, found)) continue;
    if (request.fillValuesAsNoData) found.layout.fillValue = file->numberAttribute(variable, "_FillValue");
    const std::optional<std::string> units = file->textAttribute(variable, "units");
    found.units = units.value_or("");

    const CfRole role = roleOf(*file, variable, name, request.naming);
    std::string classification;
    std::vector<double> midpoints;
    if (request.naming == CfNaming::Ugrid) readClassification(*file, variable, classification, midpoints);

    if (!midpoints.empty()) {
      // A classified variable is a group of its own (its class numbers, the classes in the
      // metadata) under its full name; as part of a polar vector it gives the class mid-points.
      PendingGroup &own =
          pending[textOr(*file, variable, "long_name").empty() ? role.groupName : textOr(*file, variable, "long_name")];
      // When several variables claim the same name, the first in file order keeps it.
      if (!own.first) {
        own.first = found;
        own.classification = classification;
      }
    }

    PendingGroup &group = pending[role.groupName];
    switch (role.component) {
      case CfComponent::Scalar:
        // A classified scalar was already stored above, together with its classification text.
        if (midpoints.empty() && !group.first) group.first = found;
        break;
      case CfComponent::X:
      case CfComponent::Magnitude:
        if (group.first) break;
        group.first = found;
        // The first part decides the kind even if the second came earlier; the second part sets it
        // only while it is still Scalar.
        group.kind = role.component == CfComponent::X ? CfVectorKind::Cartesian : CfVectorKind::Polar;
        group.first->layout.classMidpoints = midpoints;
        break;
      case CfComponent::Y:
      case CfComponent::Direction:
        if (group.second) break;
        group.second = found;
        group.second->layout.classMidpoints = midpoints;
        group.fromDirection = role.fromDirection;
        if (group.kind == CfVectorKind::Scalar)
          group.kind = role.component == CfComponent::Y ? CfVectorKind::Cartesian : CfVectorKind::Polar;
        break;
    }
  }

  for (auto &[name, group] : pending) {
    // A vector missing one part reads as a scalar of the part it has.
    if (!group.first) {
      if (!group.second) continue;
      // A lone y or direction part moves into the first slot, because the element, units and
      // layout below are taken from there.
      group.first = group.second;
      group.second.reset();
    }
    if (!group.second) group.kind = CfVectorKind::Scalar;
    // Class mid-points only stand in for the parts of polar vectors; scalars keep the class numbers.
    if (group.kind == CfVectorKind::Scalar) group.first->layout.classMidpoints.clear();

    // The first part's element supplies the location and selection for the whole group, including
    // the second part.
    const CfElementDimension &element = *group.first->element;
    const size_t elementCount = mesh.elementCount(element.location);
    auto layout = std::make_shared<CfSourceLayout>();
    layout->file = file;
    layout->kind = group.kind;
    layout->first = group.first->layout;
    if (group.second) layout->second = group.second->layout;
    layout->fromDirection = group.fromDirection;
    layout->elementCount = elementCount;
    layout->selection = element.selection;

    const bool scalar = group.kind == CfVectorKind::Scalar;
    auto datasetGroup =
        std::make_unique<DatasetGroup>(&mesh, request.driverName, request.uri, name, element.location, scalar);
    datasetGroup->metadata.set("units", group.first->units);
    if (!group.classification.empty()) datasetGroup->metadata.set("classification", group.classification);
    datasetGroup->referenceTime = time.referenceTime;

    // One part varying in time is enough: a magnitude with time and a fixed direction still give a
    // dataset for every step.
    const bool temporal = layout->first.hasTime || (group.second && layout->second.hasTime);
    const size_t steps = temporal ? time.milliseconds.size() : 1;
    for (size_t step = 0; step < steps; ++step) {
      auto dataset = std::make_unique<SourcedDataset>(datasetGroup.get(), std::make_unique<CfValueSource>(layout, step),
                                                      elementCount * (scalar ? 1 : 2));
      // A group without time has one dataset and takes the first time of the axis. The axis is
      // empty when the time dimension has length 0, hence the test.
      dataset->timeMs = time.milliseconds.empty() ? 0 : time.milliseconds[step];
      // Must come before the move below, which leaves the pointer null. The group's own statistics
      // wait until all its datasets are added.
      dataset->computeStatistics();
      datasetGroup->addDataset(std::move(dataset));
    }
    datasetGroup->computeStatistics();
    mesh.addGroup(std::move(datasetGroup));
  }
  return true;
}

}  // namespace mdal
