/*
 * Adds one dataset group to an HDF5 results file, creating the file when there is none.
 * writeFlo2dGroup works on a copy in memory: openTarget loads or creates it, writeVariable stores
 * the group under the results group, and the finished image then goes to disk through an
 * AtomicFile. A failure before that last step leaves the file on disk as it was. The helpers hand
 * back false or null with a text in error, which writeFlo2dGroup records through fail.
 */
#include <cmath>
#include <vector>

#include "core/mesh.hpp"
#include "core/status.hpp"
#include "core/time.hpp"
#include "drivers/flo2d/flo2d_hdf5_results.hpp"
#include "drivers/flo2d/flo2d_project.hpp"
#include "io/hdf5_file.hpp"
#include "util/atomic_file.hpp"
#include "util/file_contents.hpp"

namespace mdal {

namespace {

// Returns false so that a caller can record the error and leave in one statement.
bool fail(const std::string &message) {
  recordError(Err_FailToWriteToDisk, kFlo2dDriver, message);
  return false;
}

// The file to add to: a copy of the existing one, or a new file with the XMDF header FLO-2D uses.
std::shared_ptr<hdf5::File> openTarget(const std::string &path, std::string &error) {
  if (fileExists(path)) {
    auto bytes = readFileContents(path);
    if (!bytes || !hdf5::isHdf5File(path)) {
      error = path + " exists and is no HDF5 file";
      return nullptr;
    }
    auto file = hdf5::File::openInMemory(&*bytes);
    if (!file) error = "HDF5 could not open " + path;
    return file;
  }
  auto file = hdf5::File::openInMemory(nullptr);
  if (!file) {
    error = "HDF5 could not create a file";
    return nullptr;
  }
  const hdf5::Group root = file->root();
  auto version = root.createFloatDataSet("File Version", {1});
  const float one = 1.0f;
  if (!version || !version->write(&one) || !root.writeStringDataSet("File Type", "Xmdf")) {
    error = "HDF5 could not write the file header";
    return nullptr;
  }
  return file;
}

// The group's name, or <name>_0, <name>_1, ... when taken.
std::string freeName(const hdf5::Group &variables, const std::string &name) {
  if (!variables.hasGroup(name)) return name;
  // Ends at the first free number: with Depth and Depth_0 present, Depth becomes Depth_1. Existing
  // groups are not overwritten, so writing the same group twice keeps both.
  for (unsigned long n = 0;; ++n) {
    std::string candidate = name + "_" + std::to_string(n);
    if (!variables.hasGroup(candidate)) return candidate;
  }
}

bool writeVariable(const hdf5::Group &variables, const DatasetGroup &group, std::string &error) {
  const Mesh &mesh = *group.mesh();
  const size_t faces = mesh.faceCount();
  // Numbers per face: a vector has its two components side by side in a row.
  const size_t width = group.isScalar ? 1 : 2;
  const size_t steps = group.datasets.size();
  auto variable = variables.createGroup(freeName(variables, group.name()));
  if (!variable || !variable->writeIntAttribute("Data Type", 0) ||
      !variable->writeIntAttribute("DatasetCompression", -1) ||
      !variable->writeStringAttribute("Grouptype", group.isScalar ? "DATASET SCALAR" : "DATASET VECTOR") ||
      !variable->writeStringAttribute("TimeUnits", "Hours")) {
    error = "HDF5 could not create the group of " + group.name();
    return false;
  }
  std::vector<float> minimums(steps), maximums(steps);
  std::vector<double> times(steps);
  // All steps are gathered before anything is written, so memory grows with the whole group: 10
  // steps of a vector on 1000 faces take 20000 floats.
  std::vector<float> values(steps * faces * width);
  std::vector<double> row(faces * width);
  for (size_t s = 0; s < steps; ++s) {
    const Dataset &dataset = *group.datasets[s];
    // The copy below fills exactly one row, so a dataset of another size is refused first.
    if (dataset.valueStoreSize() != row.size()) {
      error = "dataset " + std::to_string(s) + " of " + group.name() + " does not hold one value per face";
      return false;
    }
    if (!dataset.copyValues(0, row.size(), row.data())) {
      error = "values of " + group.name() + " could not be read";
      return false;
    }
    // NaN is stored as 0, so a missing value and a real 0 look alike in the file. Step s starts at
    // s * row.size(): with 2000 numbers a row, step 2 starts at 4000.
    for (size_t i = 0; i < row.size(); ++i)
      values[s * row.size() + i] = std::isnan(row[i]) ? 0.0f : static_cast<float>(row[i]);
    // Must stay in hours to agree with the TimeUnits attribute written above.
    times[s] = toHours(dataset.timeMs);
    // Taken from the dataset's own statistics, not from the row with its NaNs turned to 0.
    minimums[s] = static_cast<float>(dataset.statistics().minimum);
    maximums[s] = static_cast<float>(dataset.statistics().maximum);
  }
  // Slowest index first, matching the layout of values: 3 steps on 100 faces give {3, 100}, or {3,
  // 100, 2} for a vector.
  std::vector<hsize_t> shape{steps, faces};
  if (width == 2) shape.push_back(2);
  auto maxs = variable->createFloatDataSet("Maxs", {steps});
  auto mins = variable->createFloatDataSet("Mins", {steps});
  auto timeSet = variable->createDoubleDataSet("Times", {steps});
  auto valueSet = variable->createFloatDataSet("Values", shape);
  if (!maxs || !mins || !timeSet || !valueSet || !maxs->write(maximums.data()) || !mins->write(minimums.data()) ||
      !timeSet->write(times.data()) || !valueSet->write(values.data())) {
    error = "HDF5 could not write the values of " + group.name();
    return false;
  }
  return true;
}

}  // namespace

bool writeFlo2dGroup(const DatasetGroup &group) {
  // The Values array has one column per face, so data on other locations has no place in it.
  if (group.location != DataOnFaces) return fail("only groups on faces can be written");
  std::string error;
  auto file = openTarget(group.uri, error);
  if (!file) return fail(error);
  {
    // The group handles live only in this block, so they are gone when the image is taken below.
    const hdf5::Group root = file->root();
    auto variables = root.group(kFlo2dResultsGroup);
    if (!variables) {
      variables = root.createGroup(kFlo2dResultsGroup);
      if (!variables || !variables->writeStringAttribute("Grouptype", "Generic"))
        return fail("HDF5 could not create the results group in " + group.uri);
    }
    if (!writeVariable(*variables, group, error)) return fail(error);
  }
  auto image = file->image();
  if (!image) return fail("HDF5 could not produce the file " + group.uri);
  AtomicFile target(group.uri);
  if (!target.isOpen()) return fail("Could not open file " + group.uri);
  target.write(*image);
  if (!target.commit()) return fail("Could not write file " + group.uri);
  return true;
}

}  // namespace mdal
