/*
 * Turns cell centres into a mesh of equal squares. The centres are read first and fix the cell
 * count, which bounds the cell numbers accepted from FPLAIN.DAT; the neighbours named there give
 * the cell size. Corners are then identified by whole steps of half a cell instead of by
 * coordinates, so adjacent faces use the same vertices. Cells, faces and elevations all keep the
 * order of CADPTS.DAT, which lets results be stored by cell position.
 */
#include "drivers/flo2d/flo2d_grid.hpp"

#include <cmath>
#include <optional>
#include <unordered_map>

#include "core/mesh.hpp"
#include "core/status.hpp"
#include "drivers/flo2d/flo2d_lines.hpp"
#include "util/file_contents.hpp"
#include "util/numbers.hpp"

namespace mdal {

namespace {

// Even if no corner were shared, this many cells would make 400000000 vertices, which still fits
// the int indices of the faces.
constexpr size_t kMaximumCells = 100000000;

std::nullptr_t fail(MDAL_Status status, const std::string &message) {
  recordError(status, kFlo2dDriver, message);
  return nullptr;
}

// Neighbours are positions in the cell vector, counted from 0, with -1 for none.
struct PlainCell {
  long long neighbours[4] = {-1, -1, -1, -1};  // north, east, south, west
  double elevation = 0;
};

// forEachLineOfTokens over the text file at `path`; false, with `error` saying so, when it cannot
// be read.
template <typename Use>
bool forEachLineOfTokensIn(const std::string &path, std::string &error, Use use) {
  auto text = readFileContents(path);
  if (!text) {
    error = "Could not open file " + path;
    return false;
  }
  return forEachLineOfTokens(*text, use);
}

bool readFloodplain(const std::string &path, size_t cellCount, std::vector<PlainCell> &plain, std::string &error) {
  // Cells that FPLAIN.DAT does not mention keep no neighbours and elevation 0. A cell listed twice
  // takes its last line.
  plain.assign(cellCount, PlainCell());
  return forEachLineOfTokensIn(path, error, [&](const std::vector<std::string_view> &tokens, size_t number) {
    if (tokens.size() != 7) {
      error = "FPLAIN.DAT line " + std::to_string(number) + " is not \"id north east south west manning elevation\"";
      return false;
    }
    const long long cell = cellIndex(tokens[0], cellCount);
    if (cell < 0) {
      error = "FPLAIN.DAT line " + std::to_string(number) + " names a cell CADPTS.DAT does not have";
      return false;
    }
    for (int k = 0; k < 4; ++k) {
      // A neighbour number of 0 or beyond the last cell becomes -1 and is no error, unlike the
      // cell's own number above. Number 1 becomes position 0.
      plain[cell].neighbours[k] = cellIndex(tokens[1 + k], cellCount);
    }
    plain[cell].elevation = toDouble(tokens[6]);
    return true;
  });
}

// The distance between the centres of the first cell that has a neighbour and that neighbour.
std::optional<double> cellSize(const std::vector<Flo2dCell> &cells, const std::vector<PlainCell> &plain) {
  for (size_t c = 0; c < plain.size(); ++c) {
    for (long long neighbour : plain[c].neighbours) {
      if (neighbour < 0) continue;
      const double size = std::hypot(cells[neighbour].x - cells[c].x, cells[neighbour].y - cells[c].y);
      // Coinciding or non-finite centres are passed over, since the size is later halved and used
      // as a divisor.
      if (size > 0 && std::isfinite(size)) return size;
    }
  }
  return std::nullopt;
}

}  // namespace

bool readCellCentres(const std::string &path, std::vector<Flo2dCell> &cells, std::string &error) {
  return forEachLineOfTokensIn(path, error, [&](const std::vector<std::string_view> &tokens, size_t number) {
    // Reaching the cell limit is reported with the same message as a malformed line.
    if (tokens.size() != 3 || cells.size() >= kMaximumCells) {
      error = "CADPTS.DAT line " + std::to_string(number) + " is not \"id x y\"";
      return false;
    }
    // The other files name cells by these numbers, which run 1, 2, 3, ...
    if (toInt64(tokens[0]) != static_cast<int64_t>(cells.size()) + 1) {
      error =
          "CADPTS.DAT line " + std::to_string(number) + " does not number its cell " + std::to_string(cells.size() + 1);
      return false;
    }
    cells.push_back({toDouble(tokens[1]), toDouble(tokens[2])});
    return true;
  });
}

std::unique_ptr<Mesh> readFlo2dGrid(const Flo2dProject &project, const std::string &uri, std::vector<Flo2dCell> &cells,
                                    std::vector<double> &elevations) {
  std::string error;
  std::vector<PlainCell> plain;
  if (!readCellCentres(project.file("CADPTS.DAT"), cells, error) ||
      !readFloodplain(project.file("FPLAIN.DAT"), cells.size(), plain, error))
    return fail(Err_UnknownFormat, error);
  // One size serves the whole grid, so a project without any usable pair of neighbours cannot be
  // meshed.
  auto size = cellSize(cells, plain);
  if (!size) return fail(Err_UnknownFormat, "no two neighbouring cells give the cell size");
  const double half = *size / 2;

  auto mesh = std::make_unique<Mesh>(kFlo2dDriver);
  mesh->uri = uri;
  mesh->coordinates.reserve(3 * cells.size());
  mesh->faceIndices.reserve(4 * cells.size());
  mesh->faceOffsets.reserve(cells.size() + 1);
  // Corners on the grid of half cells around the first centre, so neighbours share them exactly.
  std::unordered_map<uint64_t, int> corners;
  const double x0 = cells.empty() ? 0 : cells.front().x;
  const double y0 = cells.empty() ? 0 : cells.front().y;
  // Lower right, upper right, upper left, lower left: counter-clockwise with y pointing up.
  static const int kCornerSteps[4][2] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
  for (const Flo2dCell &cell : cells) {
    // With cells of size 10 and the first centre at (100, 200), half is 5 and a centre at (110,
    // 200) gets gx = 2. Its left corners are at step 1, the same step as the right corners of the
    // first cell. Rounding absorbs small errors in the written coordinates.
    const double gx = std::round((cell.x - x0) / half);
    const double gy = std::round((cell.y - y0) / half);
    // Written as a negation so that NaN fails too. The limit also keeps the conversion to int64_t
    // defined and the shifted steps below within 32 bits.
    if (!(std::fabs(gx) < 1e9 && std::fabs(gy) < 1e9)) return fail(Err_UnknownFormat, "cell centre outside the grid");
    int face[4];
    for (int k = 0; k < 4; ++k) {
      const int64_t kx = static_cast<int64_t>(gx) + kCornerSteps[k][0];
      const int64_t ky = static_cast<int64_t>(gy) + kCornerSteps[k][1];
      // Adding 2^31 makes both steps non-negative, so each fills its own half of the key and
      // different corners cannot collide.
      const uint64_t key = (static_cast<uint64_t>(kx + (1LL << 31)) << 32) | static_cast<uint64_t>(ky + (1LL << 31));
      // The vertex count is taken before the vertex is added and so is its index. If the corner
      // exists already, the stored index is used and the coordinates stay those of the first cell
      // that made it.
      auto [it, added] = corners.emplace(key, static_cast<int>(mesh->vertexCount()));
      if (added) mesh->addVertex(cell.x + kCornerSteps[k][0] * half, cell.y + kCornerSteps[k][1] * half, 0.0);
      face[k] = it->second;
    }
    mesh->addFace(face, 4);
  }
  mesh->faceVerticesMaximumCount = 4;

  // Also handed back to the caller, which passes the elevations to the text results reader.
  elevations.resize(cells.size());
  for (size_t c = 0; c < cells.size(); ++c) elevations[c] = plain[c].elevation;
  auto group = std::make_unique<DatasetGroup>(mesh.get(), kFlo2dDriver, uri, "Bed Elevation", DataOnFaces, true);
  Dataset *dataset = group->addDataset();
  dataset->values = elevations;
  dataset->computeStatistics();
  group->computeStatistics();
  mesh->addGroup(std::move(group));
  return mesh;
}

}  // namespace mdal
