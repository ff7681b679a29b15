/*
 * Builds the channel mesh by passing one key, the number of the left bank cell, through several
 * files. The cell centres are loaded first, because a bank line can only be placed through the
 * cells it names. Each bank line then becomes a vertex, CHAN.DAT joins those vertices with edges,
 * and the hydrograph tables are spread over them by the same key. A cell, bank or channel file
 * that cannot be read ends the load with null, while a missing HYCHAN.OUT just leaves the mesh
 * without groups.
 */
#include "drivers/flo2d/flo2d_channel.hpp"

#include <cctype>
#include <limits>
#include <unordered_map>
#include <vector>

#include "core/mesh.hpp"
#include "core/status.hpp"
#include "core/time.hpp"
#include "drivers/flo2d/flo2d_grid.hpp"
#include "drivers/flo2d/flo2d_lines.hpp"
#include "util/file_contents.hpp"
#include "util/numbers.hpp"
#include "util/text.hpp"

namespace mdal {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::nullptr_t fail(const std::string &message) {
  recordError(Err_UnknownFormat, kFlo2dDriver, message);
  return nullptr;
}

// The parse has to stop exactly at the end of the token, so "12abc" is not taken as 12.
bool isNumber(std::string_view token) {
  double value = 0;
  return parseDouble(token.data(), token.data() + token.size(), value) == token.data() + token.size();
}

// Column names of a header line: separated by runs of two or more spaces.
std::vector<std::string> columnNames(std::string_view line) {
  // "TIME  MAX DEPTH   FLOW" gives "TIME", "MAX DEPTH" and "FLOW": a single space stays inside a
  // name, and only a double space ends it.
  std::vector<std::string> names;
  line = trim(line);
  size_t from = 0;
  while (from < line.size()) {
    size_t gap = line.find("  ", from);
    // The last name has no gap after it, so it runs to the end of the line.
    if (gap == std::string_view::npos) gap = line.size();
    names.emplace_back(trim(line.substr(from, gap - from)));
    from = gap;
    while (from < line.size() && line[from] == ' ') ++from;
  }
  return names;
}

// HYCHAN.OUT: per channel element a table of TIME and one column per quantity.
struct Hydrographs {
  std::vector<std::string> columns;                                    // without TIME
  std::unordered_map<int64_t, std::vector<std::vector<double>>> rows;  // element -> rows (TIME first)
  std::vector<int64_t> order;                                          // elements as they come
};

// Works as a small state machine: an element heading selects the table that following rows go to,
// the first TIME line fixes the columns, and other lines count only if they parse as a full row.
// Units, rulers and prose between the tables drop out that way.
Hydrographs readHydrographs(const std::string &text) {
  Hydrographs result;
  LineReader lines(text);
  std::string_view line;
  std::vector<std::string_view> tokens;
  // Points into the map's values. An unordered_map keeps its elements in place when it rehashes,
  // so the pointer survives later insertions.
  std::vector<std::vector<double>> *current = nullptr;
  static constexpr std::string_view kElement = "CHANNEL HYDROGRAPH FOR ELEMENT NO:";
  while (lines.next(line)) {
    const size_t at = line.find(kElement);
    if (at != std::string_view::npos) {
      const int64_t element = toInt64(trim(line.substr(at + kElement.size())));
      // A heading that names an element again continues that element's table and does not list it
      // twice in `order`.
      auto [it, added] = result.rows.try_emplace(element);
      if (added) result.order.push_back(element);
      current = &it->second;
      continue;
    }
    const std::string_view trimmed = trim(line);
    if (trimmed.starts_with("TIME")) {
      // Later TIME lines are skipped, so the columns of the first table apply to every element.
      if (result.columns.empty()) {
        result.columns = columnNames(trimmed);
        result.columns.erase(result.columns.begin());
      }
      continue;
    }
    if (!current || result.columns.empty()) continue;
    splitTokens(trimmed, tokens);
    // With 3 quantity columns a row needs 4 tokens, the time included.
    if (tokens.size() != result.columns.size() + 1) continue;
    std::vector<double> row;
    row.reserve(tokens.size());
    for (std::string_view token : tokens) {
      if (!isNumber(token)) break;
      row.push_back(toDouble(token));
    }
    // A token that is not a number ended the loop early and left the row short, so it is dropped.
    // Each stored row therefore holds the time and one value per column, which addHydrographGroups
    // relies on when it indexes.
    if (row.size() == tokens.size()) current->push_back(std::move(row));
  }
  return result;
}

void addHydrographGroups(const Hydrographs &hydrographs, const std::vector<int64_t> &vertexElements,
                         const std::string &uri, Mesh &mesh) {
  if (hydrographs.order.empty()) return;
  // The first element in the file supplies the times for all. Other elements are matched by row
  // position, not by comparing times.
  const std::vector<std::vector<double>> &timeRows = hydrographs.rows.at(hydrographs.order.front());
  for (size_t column = 0; column < hydrographs.columns.size(); ++column) {
    auto group =
        std::make_unique<DatasetGroup>(&mesh, kFlo2dDriver, uri, hydrographs.columns[column], DataOnVertices, true);
    for (size_t step = 0; step < timeRows.size(); ++step) {
      Dataset *dataset = group->addDataset();
      dataset->timeMs = toMilliseconds(timeRows[step][0], TimeUnit::Hours);
      // Vertices whose element has no table, or a table with fewer rows, keep NaN for the step.
      dataset->values.assign(vertexElements.size(), kNaN);
      for (size_t v = 0; v < vertexElements.size(); ++v) {
        auto found = hydrographs.rows.find(vertexElements[v]);
        if (found != hydrographs.rows.end() && step < found->second.size())
          dataset->values[v] = found->second[step][column + 1];
      }
      dataset->computeStatistics();
    }
    group->computeStatistics();
    mesh.addGroup(std::move(group));
  }
}

}  // namespace

std::unique_ptr<Mesh> readFlo2dChannel(const Flo2dProject &project, const std::string &uri) {
  std::vector<Flo2dCell> cells;
  std::string error;
  if (!readCellCentres(project.file("CADPTS.DAT"), cells, error)) return fail(error);
  // Both files are needed: one gives the vertices, the other the edges.
  auto banks = readFileContents(project.file("CHANBANK.DAT"));
  auto channel = readFileContents(project.file("CHAN.DAT"));
  if (!banks || !channel) return fail("CHANBANK.DAT or CHAN.DAT could not be read");
  auto cell = [&](int64_t id) -> const Flo2dCell * {
    const long long index = cellIndex(id, cells.size());
    return index < 0 ? nullptr : &cells[static_cast<size_t>(index)];
  };

  auto mesh = std::make_unique<Mesh>(kFlo2dDriver);
  mesh->uri = uri;
  std::unordered_map<int64_t, int> vertexOfElement;  // left bank cell -> vertex
  std::vector<int64_t> vertexElements;
  const bool banksRead = forEachLineOfTokens(
      *banks,
      [&](const std::vector<std::string_view> &tokens, size_t number) {
        const int64_t leftId = toInt64(tokens[0]);
        // A missing or non-positive right cell makes the left cell stand for both banks, so the
        // vertex falls on its centre. With banks at (10, 20) and (30, 20) it lies at (20, 20).
        const int64_t rightId = tokens.size() > 1 ? toInt64(tokens[1]) : 0;
        const Flo2dCell *left = cell(leftId);
        const Flo2dCell *right = rightId > 0 ? cell(rightId) : left;
        if (!left || !right) {
          error = "CHANBANK.DAT line " + std::to_string(number) + " names a cell CADPTS.DAT does not have";
          return false;
        }
        // Has to come before addVertex, since the current vertex count is the index the new vertex
        // will get. If a left cell is repeated, emplace keeps the first vertex for the edges.
        vertexOfElement.emplace(leftId, static_cast<int>(mesh->vertexCount()));
        vertexElements.push_back(leftId);
        mesh->addVertex((left->x + right->x) / 2, (left->y + right->y) / 2, 0.0);
        return true;
      },
      " \t");
  if (!banksRead) return fail(error);

  // CHAN.DAT: segments of element lines (R, V, T or N, then the cell); any other line starts the
  // next segment. Consecutive elements of a segment are joined.
  LineReader lines(*channel);
  std::string_view line;
  std::vector<std::string_view> tokens;
  int previous = -1;
  while (lines.next(line)) {
    splitTokens(line, tokens, " \t");
    if (tokens.empty()) continue;
    // The cast matters because isalpha is undefined for negative char values, which bytes above
    // 127 can give.
    const bool element =
        tokens.size() >= 2 && tokens[0].size() == 1 && std::isalpha(static_cast<unsigned char>(tokens[0][0]));
    if (!element) {
      previous = -1;
      continue;
    }
    auto found = vertexOfElement.find(toInt64(tokens[1]));
    // An element without a bank line becomes -1, which breaks the chain: no edge leads to it and
    // none leaves it, so its two neighbours are not joined across the gap.
    const int vertex = found == vertexOfElement.end() ? -1 : found->second;
    if (previous >= 0 && vertex >= 0) mesh->addEdge(previous, vertex);
    previous = vertex;
  }

  if (auto text = readFileContents(project.file("HYCHAN.OUT")))
    addHydrographGroups(readHydrographs(*text), vertexElements, uri, *mesh);
  return mesh;
}

}  // namespace mdal
