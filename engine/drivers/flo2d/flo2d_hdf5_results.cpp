/*
 * Attaches the variables of an HDF5 results file to a grid that is already loaded. Each variable's
 * times, shape and type are checked before a group is made, so a rejected one leaves the mesh
 * untouched. The datasets of an accepted variable share one handle to its values and differ only
 * in the step they read.
 */
#include "drivers/flo2d/flo2d_hdf5_results.hpp"

#include <memory>

#include "core/mesh.hpp"
#include "core/status.hpp"
#include "drivers/common/duration_unit.hpp"
#include "drivers/common/hdf5_step_source.hpp"
#include "drivers/flo2d/flo2d_project.hpp"
#include "util/text.hpp"

namespace mdal {

namespace {

std::optional<hdf5::Group> resultsGroup(const hdf5::File &file) { return file.root().group(kFlo2dResultsGroup); }

// False means the variable was left out. Missing datasets are only logged, while values that do
// not fit the grid record a status.
bool addVariable(const hdf5::Group &variables, const std::string &name, const std::string &path, Mesh &mesh) {
  auto variable = variables.group(name);
  if (!variable) return false;
  auto times = variable->dataSet("Times");
  auto values = variable->dataSet("Values");
  auto timeShape = times ? times->shape() : std::nullopt;
  if (!values || !timeShape || timeShape->size() != 1) {
    logDebug("FLO2D: " + name + " lacks Times or Values");
    return false;
  }
  const size_t steps = (*timeShape)[0];
  bool isVector = false;
  if (!hasStepShape(*values, steps, mesh.faceCount(), isVector)) {
    recordError(Err_IncompatibleMesh, kFlo2dDriver,
                "values of " + name + " do not have one row per time of one value per cell");
    return false;
  }
  auto timeValues = times->readDoubles();
  if (!timeValues) return false;
  const std::string type = toLower(variable->stringAttribute("Grouptype").value_or(""));
  // The attribute can only turn a variable into a vector; it does not override a vector shape
  // found above.
  if (type.find("vector") != std::string::npos) isVector = true;
  // Needed because the attribute may claim a vector for values that have only two dimensions.
  if (isVector && values->shape()->size() != 3) {
    recordError(Err_IncompatibleMesh, kFlo2dDriver, "vector values of " + name + " are not times x cells x 2");
    return false;
  }
  const TimeUnit unit = durationUnitFromWord(variable->stringAttribute("TimeUnits").value_or(""));

  auto group = std::make_unique<DatasetGroup>(&mesh, kFlo2dDriver, path, name, DataOnFaces, !isVector);
  // Vectors take two numbers per face, so 500 faces need 1000.
  const size_t storeSize = mesh.faceCount() * (isVector ? 2 : 1);
  // The dataset handle is moved into the shared rows, so `values` must not be used after this
  // point. Every step's source holds the same rows and keeps them alive.
  auto rows = std::make_shared<const StepRows>(std::make_shared<const hdf5::DataSet>(std::move(*values)), isVector,
                                               StepRows::NoData::Zero);
  for (size_t step = 0; step < steps; ++step) {
    auto source = std::make_unique<Hdf5StepSource>(rows, step, storeSize);
    auto dataset = std::make_unique<SourcedDataset>(group.get(), std::move(source), storeSize);
    dataset->timeMs = toMilliseconds((*timeValues)[step], unit);
    // The dataset's statistics come before it is handed to the group, and the group's own follow
    // once all steps are in.
    dataset->computeStatistics();
    group->addDataset(std::move(dataset));
  }
  group->computeStatistics();
  mesh.addGroup(std::move(group));
  return true;
}

}  // namespace

bool isFlo2dResultsFile(const std::string &path) {
  auto file = hdf5::File::open(path);
  return file && resultsGroup(*file).has_value();
}

void readFlo2dHdf5Results(const std::string &path, Mesh &mesh) {
  auto file = hdf5::File::open(path);
  auto variables = file ? resultsGroup(*file) : std::nullopt;
  if (!variables) {
    recordError(Err_UnknownFormat, kFlo2dDriver, path + " holds no FLO-2D results");
    return;
  }
  // The result is ignored on purpose: one unusable variable does not keep the others from loading.
  for (const std::string &name : variables->groupNames()) addVariable(*variables, name, path, mesh);
}

}  // namespace mdal
