/*
 * Turns the JSON text of a project into plain structs, without opening the files it names. A
 * missing required key or mesh layer ends the parse with a reason, while optional entries of the
 * wrong type are skipped or read as empty strings.
 */
#include "drivers/h2i/h2i_project.hpp"

#include <nlohmann/json.hpp>

namespace mdal {

namespace {

using nlohmann::json;

// The string at `key` of `object`, or "" when the key is absent or holds no string.
std::string stringAt(const json &object, const char *key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The pointer refers into the parsed document and is valid only while that document lives.
const json *objectAt(const json &object, const char *key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_object() ? &*found : nullptr;
}

}  // namespace

// Two passes let an exact key win even when "default" stands before it. The result points into the
// timesteps vector, so changing that vector can invalidate it.
const H2iTimesteps *H2iProject::timestepsFor(const std::string &key) const {
  for (const auto &[name, series] : timesteps)
    if (name == key) return &series;
  for (const auto &[name, series] : timesteps)
    if (name == "default") return &series;
  return nullptr;
}

std::optional<H2iProject> parseH2iProject(std::string_view text, std::string &error) {
  // The last argument turns exceptions off: malformed text gives a discarded value, tested next.
  const json root = json::parse(text.begin(), text.end(), nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    error = "the project file is no JSON object";
    return std::nullopt;
  }
  // Only presence is checked here; a "name" that is a number passes and is read as "".
  for (const char *key : {"name", "crs", "mesh", "timesteps"}) {
    if (!root.contains(key)) {
      error = std::string("the project has no \"") + key + "\"";
      return std::nullopt;
    }
  }
  H2iProject project;
  project.name = stringAt(root, "name");
  project.crs = stringAt(root, "crs");

  const json *mesh = objectAt(root, "mesh");
  const json *nodes = mesh ? objectAt(*mesh, "nodes_mesh") : nullptr;
  if (nodes) {
    project.meshFile = stringAt(*nodes, "file");
    project.meshLayer = stringAt(*nodes, "layer");
  }
  // Also reached when "mesh" or "nodes_mesh" is not an object, since both names then stay empty.
  if (project.meshFile.empty() || project.meshLayer.empty()) {
    error = "the project names no mesh.nodes_mesh file and layer";
    return std::nullopt;
  }

  // A "timesteps" that is not an object leaves the list empty without failing the parse.
  if (const json *series = objectAt(root, "timesteps")) {
    for (const auto &[key, value] : series->items()) {
      if (!value.is_object()) continue;
      project.timesteps.push_back(
          {key, H2iTimesteps{stringAt(value, "timesteps_file"), stringAt(value, "start_datetime")}});
    }
  }

  const auto results = root.find("results");
  if (results != root.end() && results->is_array()) {
    for (const json &entry : *results) {
      if (!entry.is_object()) continue;
      H2iResult result;
      result.layer = stringAt(entry, "layer");
      result.file = stringAt(entry, "result_file");
      result.type = stringAt(entry, "type");
      result.units = stringAt(entry, "units");
      result.topology = stringAt(entry, "topology_file");
      result.timesteps = stringAt(entry, "timesteps_file");
      const auto vector = entry.find("vector");
      // Only the JSON boolean true marks a vector; the string "true" or the number 1 leaves the
      // result scalar.
      result.vector = vector != entry.end() && vector->is_boolean() && vector->get<bool>();
      if (result.layer.empty() || result.file.empty()) continue;
      project.results.push_back(std::move(result));
    }
  }
  return project;
}

}  // namespace mdal
