/*
 * Finds the mesh topology variables of a netCDF file and turns the attributes of one of them into
 * a UgridTopology. parseUgridTopology resets the result, looks up the variable, settles on 1D or
 * 2D, then runs parseNodes and after it either parseFaces or parseEdges, so just one kind of
 * connectivity is filled in. The helpers share the topology being built and need its variable id
 * set first. Failures pass through fail, whose false the callers hand on. Only attributes, ids and
 * dimensions are read here, no coordinate or connectivity values.
 */
#include "drivers/ugrid/ugrid_topology.hpp"

#include <optional>

#include "util/text.hpp"

namespace mdal {

namespace {

// Returns false whatever the code, so a parser can report and leave in one statement.
bool fail(MDAL_Status &status, std::string &message, MDAL_Status code, std::string text) {
  status = code;
  message = std::move(text);
  return false;
}

std::vector<std::string> words(const std::string &text) {
  std::vector<std::string_view> pieces;
  splitTokens(text, pieces, " ");
  return {pieces.begin(), pieces.end()};
}

// The dimension an attribute names, -1 when absent or unknown.
int namedDimension(const NetcdfFile &file, int variable, const char *attribute) {
  const std::optional<std::string> name = file.textAttribute(variable, attribute);
  return name ? file.dimensionId(std::string(trim(*name, " "))) : -1;
}

bool parseNodes(const NetcdfFile &file, UgridTopology &topology, MDAL_Status &status, std::string &message) {
  const std::vector<std::string> names = words(file.textAttribute(topology.variable, "node_coordinates").value_or(""));
  // A 2D mesh must name exactly two coordinates, so the cases below with three or more names are
  // reached by 1D meshes alone.
  if (topology.dimensionality == 2 && names.size() != 2)
    return fail(status, message, Err_UnknownFormat, "mesh " + topology.name + " needs two node coordinates");
  if (names.size() < 2)
    return fail(status, message, Err_UnknownFormat, "mesh " + topology.name + " lacks node coordinates");
  // With two or three names the order decides: the first is x, the second y, and a third is
  // ignored.
  if (names.size() <= 3) {
    topology.nodeX = names[0];
    topology.nodeY = names[1];
  } else {
    topology.tooManyCoordinates = true;
    // Here the order is not relied on: the first name containing "_x" and the first containing
    // "_y" win. A name with both counts as x while nodeX is still empty.
    for (const std::string &name : names) {
      if (topology.nodeX.empty() && name.find("_x") != std::string::npos)
        topology.nodeX = name;
      else if (topology.nodeY.empty() && name.find("_y") != std::string::npos)
        topology.nodeY = name;
    }
    if (topology.nodeX.empty() || topology.nodeY.empty())
      return fail(status, message, Err_UnknownFormat, "mesh " + topology.name + " has no _x and _y node coordinates");
  }
  const int x = file.variableId(topology.nodeX), y = file.variableId(topology.nodeY);
  if (x < 0 || y < 0) return fail(status, message, Err_UnknownFormat, "missing node coordinate variables");
  const std::vector<int> xDimensions = file.variableDimensions(x), yDimensions = file.variableDimensions(y);
  // The dimension ids are compared, not the lengths, so x and y of equal length on different
  // dimensions are refused.
  if (xDimensions.size() != 1 || xDimensions != yDimensions)
    return fail(status, message, Err_UnknownFormat, "node coordinates are not one-dimensional on one dimension");
  topology.nodeDimension = xDimensions[0];
  return true;
}

bool parseFaces(const NetcdfFile &file, UgridTopology &topology, MDAL_Status &status, std::string &message) {
  topology.connectivity = file.textAttribute(topology.variable, "face_node_connectivity").value_or("");
  const int connectivity = file.variableId(topology.connectivity);
  if (connectivity < 0) return fail(status, message, Err_UnknownFormat, "missing face_node_connectivity");
  const std::vector<int> dimensions = file.variableDimensions(connectivity);
  if (dimensions.size() != 2) return fail(status, message, Err_UnknownFormat, "face_node_connectivity is not 2D");
  const int faceDimension = namedDimension(file, topology.variable, "face_dimension");
  // The order is (slot, face) only when face_dimension names the second dimension and not the
  // first as well. With face_dimension resolving to id 5 and dimensions {4, 5}, facesFirst is
  // false, the faces are 5 and the slots 4. Without a usable face_dimension the id is -1 and faces
  // are taken to come first.
  topology.facesFirst = !(faceDimension >= 0 && dimensions[1] == faceDimension && dimensions[0] != faceDimension);
  topology.faceDimension = topology.facesFirst ? dimensions[0] : dimensions[1];
  topology.maxFaceNodesDimension = topology.facesFirst ? dimensions[1] : dimensions[0];
  return true;
}

bool parseEdges(const NetcdfFile &file, UgridTopology &topology, MDAL_Status &status, std::string &message) {
  topology.connectivity = file.textAttribute(topology.variable, "edge_node_connectivity").value_or("");
  const int connectivity = file.variableId(topology.connectivity);
  if (connectivity < 0) return fail(status, message, Err_UnknownFormat, "missing edge_node_connectivity");
  const std::vector<int> dimensions = file.variableDimensions(connectivity);
  // Unlike for faces, only one order is accepted: the second dimension must have length 2.
  if (dimensions.size() != 2 || file.dimensionLength(dimensions[1]) != 2)
    return fail(status, message, Err_UnknownFormat, "edge_node_connectivity is not edges x 2");
  topology.edgeDimension = dimensions[0];
  return true;
}

}  // namespace

std::vector<std::string> ugridMeshNames(const NetcdfFile &file) {
  std::vector<std::string> names;
  const int count = file.variableCount();
  for (int variable = 0; variable < count; ++variable)
    if (file.textAttribute(variable, "cf_role").value_or("") == "mesh_topology")
      names.push_back(file.variableName(variable));
  return names;
}

std::string defaultUgridMesh(const std::vector<std::string> &names) {
  if (names.empty()) return "";
  if (names.size() > 1 && names[0].find("network") != std::string::npos) return names[1];
  return names[0];
}

bool parseUgridTopology(const NetcdfFile &file, const std::string &name, UgridTopology &topology, MDAL_Status &status,
                        std::string &message) {
  // Clears what an earlier parse left behind; parseNodes relies on nodeX and nodeY starting empty.
  topology = UgridTopology();
  topology.name = name;
  topology.variable = file.variableId(name);
  if (topology.variable < 0) return fail(status, message, Err_InvalidData, "No such mesh with name: " + name);
  const std::optional<double> dimensionality = file.numberAttribute(topology.variable, "topology_dimension");
  // Compared as a double before the cast, so 1.5 is refused rather than cut to 1.
  if (!dimensionality || (*dimensionality != 1 && *dimensionality != 2))
    return fail(status, message, Err_UnknownFormat, "mesh " + name + " is neither 1D nor 2D");
  topology.dimensionality = static_cast<int>(*dimensionality);
  if (!parseNodes(file, topology, status, message)) return false;
  return topology.dimensionality == 2 ? parseFaces(file, topology, status, message)
                                      : parseEdges(file, topology, status, message);
}

}  // namespace mdal
