/*
 * Turns the cell attributes of an XDMF temporal collection into face groups of a mesh. The XML is
 * parsed into a layout, buildGroups gathers its attributes by name across the steps, and Binder
 * checks each hyperslab against its HDF5 dataset and the mesh's face count. Values then come
 * through an XdmfValueSource per step, wrapped in a WindowedSource whose window the steps of one
 * group share. Groups join the mesh only once all of them are built, so a failure adds none.
 */
#include "drivers/xdmf/xdmf_reader.hpp"

#include <algorithm>
#include <map>
#include <memory>

#include "core/mesh.hpp"
#include "core/status.hpp"
#include "core/time.hpp"
#include "core/value_source.hpp"
#include "drivers/common/windowed_source.hpp"
#include "drivers/xdmf/xdmf_layout.hpp"
#include "io/hdf5_file.hpp"
#include "io/xml_document.hpp"
#include "util/file_contents.hpp"

namespace mdal {

namespace {

// A hyperslab bound to its open HDF5 dataset: element i is at `start` moved by i along `axis`.
struct BoundSlab {
  std::shared_ptr<const hdf5::DataSet> dataset;
  std::vector<hsize_t> start;
  std::vector<hsize_t> count;
  // Stays 0 when no dimension of the slab has a count above 1.
  size_t axis = 0;

  // `first` counts from the slab's own beginning, not the dataset's: with start {3, 0}, axis 1,
  // first 100 and elements 50, the read begins at {3, 100} and extends {1, 50}. The range is not
  // checked against `count` here, so callers must stay inside the slab.
  bool read(size_t first, size_t elements, double *out) const {
    std::vector<hsize_t> from = start, extent = count;
    from[axis] += first;
    extent[axis] = elements;
    return dataset->read(from, extent, out);
  }
};

class XdmfValueSource final : public ValueSource {
 public:
  XdmfValueSource(std::vector<BoundSlab> operands, std::shared_ptr<const XdmfFunction> function, bool isVector)
      : operands_(std::move(operands)), function_(std::move(function)), isVector_(isVector) {}

  bool readValues(size_t first, size_t count, double *out, std::string &message) const override {
    // Positions in `out` count single numbers, two per face for a vector, while operands hold one
    // number per face. The range is widened to whole faces: first 3 and count 4 of a vector cover
    // values 3 to 6, so firstElement is 1 and elements is (3 + 4 + 1) / 2 - 1 = 3.
    const size_t width = isVector_ ? 2 : 1;
    const size_t firstElement = first / width;
    const size_t elements = (first + count + width - 1) / width - firstElement;
    std::vector<std::vector<double>> operandValues(operands_.size(), std::vector<double>(elements));
    for (size_t k = 0; k < operands_.size(); ++k) {
      if (!operands_[k].read(firstElement, elements, operandValues[k].data())) {
        message = "HDF5 could not read an XDMF hyperslab";
        return false;
      }
    }
    // Reused for each value: it holds the operands' numbers at one face, in operand order, as the
    // function's arguments.
    std::vector<double> element(operands_.size());
    for (size_t i = first; i < first + count; ++i) {
      // The buffers begin at firstElement, hence the subtraction.
      const size_t e = i / width - firstElement;
      if (!function_) {
        out[i - first] = operandValues[0][e];
        continue;
      }
      for (size_t k = 0; k < operands_.size(); ++k) element[k] = operandValues[k][e];
      // The remainder picks the component: value 5 of a vector is component 1 of face 2.
      out[i - first] = function_->evaluate(i % width, element.data());
    }
    return true;
  }

 private:
  std::vector<BoundSlab> operands_;
  std::shared_ptr<const XdmfFunction> function_;
  bool isVector_;
};

// Resolves hyperslabs to open datasets and keeps each opened file, so that steps and operands
// naming the same file share one handle.
class Binder {
 public:
  Binder(const std::string &xmlFile, size_t faceCount) : faceCount_(faceCount) {
    const size_t slash = xmlFile.find_last_of('/');
    // The slash is kept so that path() can simply append: "/data/run.xmf" gives "/data/". A bare
    // file name gives no folder, and its HDF5 files are then sought relative to the working
    // directory.
    folder_ = slash == std::string::npos ? "" : xmlFile.substr(0, slash + 1);
  }

  // The slab on its dataset; false with the status and message when it cannot be.
  bool bind(const XdmfHyperslab &slab, BoundSlab &bound, int &status, std::string &error) {
    auto file = open(slab.file);
    if (!file) {
      status = Err_InvalidData;
      error = "Could not open HDF5 file " + path(slab.file);
      return false;
    }
    // The lookup starts from the root group, so the leading slash of an absolute HDF5 path is
    // dropped.
    auto dataset = file->root().dataSet(slab.path.front() == '/' ? slab.path.substr(1) : slab.path);
    auto shape = dataset ? dataset->shape() : std::nullopt;
    if (!shape || shape->empty()) {
      status = Err_InvalidData;
      error = "No dataset " + slab.path + " in " + path(slab.file);
      return false;
    }
    const size_t rank = shape->size();
    // A slab may name fewer dimensions than the dataset has; the rest stay at index 0 with count
    // 1. Start {5, 0} and count {1, 100} on a three-dimensional dataset become {5, 0, 0} and {1,
    // 100, 1}.
    bound.start.assign(rank, 0);
    bound.count.assign(rank, 1);
    for (size_t i = 0; i < slab.start.size(); ++i) {
      if (i < rank) {
        bound.start[i] = slab.start[i];
        bound.count[i] = slab.count[i];
        // The last dimension with more than one value becomes the axis that read() moves along.
        if (slab.count[i] > 1) bound.axis = i;
      } else if (slab.start[i] != 0 || slab.count[i] != 1) {
        // Surplus dimensions pass only as start 0 and count 1, which select nothing further.
        status = Err_InvalidData;
        error = "HyperSlab of " + slab.path + " has more dimensions than the dataset";
        return false;
      }
    }
    for (size_t i = 0; i < rank; ++i) {
      // Start is tested first because the subtraction is unsigned and would wrap if start exceeded
      // the size. With size 10 and start 8, a count of 2 fits and 3 does not.
      if (bound.start[i] > (*shape)[i] || bound.count[i] > (*shape)[i] - bound.start[i]) {
        status = Err_InvalidData;
        error = "HyperSlab reaches beyond dataset " + slab.path + " of " + path(slab.file);
        return false;
      }
    }
    if (slab.elements() != faceCount_) {
      status = Err_IncompatibleMesh;
      error = "HyperSlab of " + slab.path + " selects " + std::to_string(slab.elements()) + " values for " +
              std::to_string(faceCount_) + " faces";
      return false;
    }
    // The dataset is handed over last, so `bound` receives one only when every check has passed.
    bound.dataset = std::make_shared<const hdf5::DataSet>(std::move(*dataset));
    return true;
  }

 private:
  std::string path(const std::string &file) const {
    return !file.empty() && file.front() == '/' ? file : folder_ + file;
  }

  std::shared_ptr<hdf5::File> open(const std::string &file) {
    auto found = files_.find(file);
    if (found != files_.end()) return found->second;
    auto opened = hdf5::File::open(path(file));
    // A failed open is remembered as null too, so the same missing file is not tried again.
    files_[file] = opened;
    return opened;
  }

  size_t faceCount_;
  std::string folder_;
  std::map<std::string, std::shared_ptr<hdf5::File>> files_;
};

bool fail(int status, const std::string &message) {
  recordError(static_cast<MDAL_Status>(status), kXdmfDriver, message);
  return false;
}

bool buildGroups(const XdmfLayout &layout, const std::string &file, Mesh &mesh) {
  // Attribute name -> its item in each step; every group needs one in every step.
  std::map<std::string, std::vector<const XdmfAttribute *>> byName;
  for (size_t s = 0; s < layout.steps.size(); ++s)
    for (const XdmfAttribute &attribute : layout.steps[s].attributes) {
      auto &items = byName[attribute.name];
      // One slot per step, null until filled; on later steps the resize changes nothing. A slot
      // already filled therefore means a duplicate name within the step.
      items.resize(layout.steps.size(), nullptr);
      if (items[s]) return fail(Err_UnknownFormat, "Attribute " + attribute.name + " appears twice in one time step");
      // Points into `layout`, which must stay unchanged while the groups are built.
      items[s] = &attribute;
    }
  Binder binder(file, mesh.faceCount());
  std::vector<std::unique_ptr<DatasetGroup>> groups;
  for (const auto &[name, items] : byName) {
    // The first step decides between scalar and vector. If it lacks the attribute, the loop below
    // fails at step 0 before this value matters.
    const bool isVector = items.front() && items.front()->isVector;
    auto group = std::make_unique<DatasetGroup>(&mesh, kXdmfDriver, file, name, DataOnFaces, !isVector);
    auto window = std::make_shared<ValueWindow>();
    const size_t storeSize = mesh.faceCount() * (isVector ? 2 : 1);
    for (size_t s = 0; s < items.size(); ++s) {
      const XdmfAttribute *item = items[s];
      if (!item) return fail(Err_UnknownFormat, "Attribute " + name + " is missing from a time step");
      if (item->isVector != isVector)
        return fail(Err_UnknownFormat, "Attribute " + name + " changes between Scalar and Vector");
      std::vector<BoundSlab> operands(item->operands.size());
      int status = 0;
      std::string error;
      for (size_t k = 0; k < operands.size(); ++k)
        if (!binder.bind(item->operands[k], operands[k], status, error)) return fail(status, error);
      // Copied out of the layout, because the source goes on evaluating it after the layout is
      // gone.
      auto function = item->function ? std::make_shared<const XdmfFunction>(*item->function) : nullptr;
      auto source = std::make_unique<WindowedSource>(
          std::make_unique<XdmfValueSource>(std::move(operands), std::move(function), isVector), window, storeSize);
      auto dataset = std::make_unique<SourcedDataset>(group.get(), std::move(source), storeSize);
      dataset->timeMs = toMilliseconds(layout.steps[s].hours, TimeUnit::Hours);
      dataset->computeStatistics();
      group->addDataset(std::move(dataset));
    }
    group->computeStatistics();
    groups.push_back(std::move(group));
  }
  for (auto &group : groups) {
    // MDAL leaves out groups without a single value.
    if (group->statistics().empty()) continue;
    mesh.addGroup(std::move(group));
  }
  return true;
}

}  // namespace

// Only the root element and its Version are examined; the HDF5 files are not opened.
bool looksLikeXdmf(const std::string &file) {
  auto root = xml::readRootElement(file, "Version");
  return root && root->name == "Xdmf" && root->attribute == "2.0";
}

void readXdmfDatasets(const std::string &file, Mesh &mesh) {
  resetStatus();
  auto document = xml::Document::parseFile(file);
  if (!document) {
    fail(Err_UnknownFormat, file + " is not an XML file");
    return;
  }
  int status = 0;
  std::string error;
  auto layout = readXdmfLayout(*document, status, error);
  if (!layout) {
    fail(status, error);
    return;
  }
  // The result can be dropped, as a failure has already been recorded by fail().
  buildGroups(*layout, file, mesh);
}

}  // namespace mdal
