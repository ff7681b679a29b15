"""The UGRID layout of a mesh for the xarray backend: its topology variables, node coordinates,
connectivities and grid mapping, from the module's arrays."""

from collections import OrderedDict

import numpy as np
from numpy.lib.recfunctions import structured_to_unstructured
from xarray import Variable

# Connectivity entries past a face's own vertices.
FILL_VALUE = -1


class Topology:
    """Names of one UGRID mesh topology and its dimensions (xugrid's defaults)."""

    def __init__(self, name, dimension, node_prefix):
        self.name, self.dimension = name, dimension
        self.node_dim = f"{node_prefix}_nNodes"
        self.node_x, self.node_y = f"{node_prefix}_node_x", f"{node_prefix}_node_y"
        self.face_dim = f"{name}_nFaces"
        self.edge_dim = f"{name}_nEdges"
        self.face_nodes, self.edge_nodes = f"{name}_face_nodes", f"{name}_edge_nodes"


def topologies(mesh):
    """The topology of the faces (2D) and the one of the edges (1D), as far as the mesh has them.

    Edges of a mesh that also has faces are elements of their own (the line elements of a 2DM file,
    say), not the sides of its faces as a UGRID 2D topology's edges are, so they make a 1D topology
    of their own on the same nodes."""
    faces, edges = mesh.face_count > 0, mesh.edge_count > 0
    if faces:
        surface = Topology("mesh2d", 2, "mesh2d")
        return surface, (Topology("mesh1d", 1, "mesh2d") if edges else None)
    return None, Topology("mesh1d", 1, "mesh1d") if edges else None


def face_node_connectivity(faces):
    """(faces, largest face) vertex indices, -1 past each face's own vertices."""
    table = structured_to_unstructured(faces)  # a view of the packed 32-bit fields, no copy
    width = table.shape[1] - 1
    if width == 0:
        return np.full((len(faces), 1), FILL_VALUE, dtype=np.int32)
    counts = table[:, 0]
    if not len(counts) or counts.min() >= width:
        # Every face has the largest face's vertex count (a mesh of triangles or of quads): the
        # indices as they are, a view of the faces, so opening a mesh copies none of them.
        return table[:, 1:].view(np.int32)
    nodes = table[:, 1:].astype(np.int32)
    nodes[np.arange(width) >= counts[:, None]] = FILL_VALUE
    return nodes


def _projection(mesh):
    """CF grid-mapping attributes of the mesh's CRS (WKT or EPSG, as the mesh carries it), or None."""
    text = (mesh.projection or "").strip()
    if not text:
        return None
    if text.upper().startswith("EPSG:"):
        code = text.partition(":")[2].strip()
        attrs = {"epsg_code": text, **({"epsg": int(code)} if code.isdigit() else {})}
    else:
        attrs = {"crs_wkt": text, "spatial_ref": text}  # the CF name and the one GDAL reads
    return attrs, _is_geographic(text)


def _is_geographic(text):
    """True for a geographic CRS, False for a projected one, None when it cannot be told."""
    head = text.lstrip().upper()
    if head.startswith(("PROJCS", "PROJCRS", "PROJECTEDCRS")):
        return False
    if head.startswith(("GEOGCS", "GEOGCRS", "GEOGRAPHICCRS")):
        return True
    try:
        import pyproj
    except ImportError:
        return None
    try:
        crs = pyproj.CRS.from_user_input(text)
    except Exception:  # pyproj's errors for text it cannot read vary between its versions
        return None
    return True if crs.is_geographic else False if crs.is_projected else None


def _coordinate_attrs(axis, topology, geographic):
    attrs = {"long_name": f"{axis} coordinate of the mesh nodes", "location": "node", "mesh": topology.name}
    if geographic is not None:
        names = {
            ("x", True): "longitude",
            ("y", True): "latitude",
            ("x", False): "projection_x_coordinate",
            ("y", False): "projection_y_coordinate",
        }
        attrs["standard_name"] = names[(axis, geographic)]
        if geographic:
            attrs["units"] = "degrees_east" if axis == "x" else "degrees_north"
    return attrs


class GeometryArrays:
    """The coordinate and connectivity arrays of the meshes opened last, by mesh file as it was.

    The runs of a study share one mesh file: each Dataset opened on it takes the same read-only
    arrays, so a hundred runs hold one copy of the geometry, not a hundred."""

    _kept = OrderedDict()
    _KEEP = 4

    @classmethod
    def of(cls, source, mesh, surface, network):
        key = (source.uri, source.identity[0])
        found = cls._kept.get(key)
        if found is None:
            found = cls._kept[key] = cls._read(mesh, surface, network)
            while len(cls._kept) > cls._KEEP:
                cls._kept.popitem(last=False)
        cls._kept.move_to_end(key)
        return found

    @staticmethod
    def _read(mesh, surface, network):
        vertices = mesh.vertices
        # Views of the mesh's own vertex array: no copy of the coordinates.
        arrays = {
            "x": vertices["X"],
            "y": vertices["Y"],
            "z": vertices["Z"],
            "faces": face_node_connectivity(mesh.faces) if surface else None,
            "edges": structured_to_unstructured(mesh.edges[["START", "END"]]).astype(np.int32) if network else None,
        }
        if not np.count_nonzero(arrays["z"]):  # a mesh without elevations holds 0 for every z
            arrays["z"] = None
        for array in arrays.values():
            if array is not None:
                array.setflags(write=False)
        return arrays


def mesh_variables(mesh, geometry, surface, network):
    """Node coordinates, connectivities and topology variables of the mesh."""
    first = surface or network
    crs = _projection(mesh)
    geographic = crs[1] if crs else None
    coords, variables = {}, {}
    coords[first.node_x] = Variable(first.node_dim, geometry["x"], _coordinate_attrs("x", first, geographic))
    coords[first.node_y] = Variable(first.node_dim, geometry["y"], _coordinate_attrs("y", first, geographic))
    if geometry["z"] is not None:
        variables[f"{first.name}_node_z"] = Variable(
            first.node_dim,
            geometry["z"],
            {"long_name": "z coordinate of the mesh nodes", "location": "node", "mesh": first.name},
        )
    for topology in (surface, network):
        if topology is None:
            continue
        attrs = {
            "cf_role": "mesh_topology",
            "long_name": "Topology data of the mesh",
            "topology_dimension": topology.dimension,
            "node_coordinates": f"{topology.node_x} {topology.node_y}",
            "node_dimension": topology.node_dim,
        }
        if topology.dimension == 2:
            max_dim = f"{topology.name}_nMax_face_nodes"
            variables[topology.face_nodes] = Variable(
                (topology.face_dim, max_dim),
                geometry["faces"],
                {
                    "cf_role": "face_node_connectivity",
                    "long_name": "Vertex nodes of mesh faces (counterclockwise)",
                    "start_index": 0,
                    "_FillValue": FILL_VALUE,
                },
            )
            attrs.update(
                face_node_connectivity=topology.face_nodes,
                face_dimension=topology.face_dim,
                max_face_nodes_dimension=max_dim,
            )
        else:
            variables[topology.edge_nodes] = Variable(
                (topology.edge_dim, "Two"),
                geometry["edges"],
                {
                    "cf_role": "edge_node_connectivity",
                    "long_name": "Start and end nodes of mesh edges",
                    "start_index": 0,
                },
            )
            attrs.update(edge_node_connectivity=topology.edge_nodes, edge_dimension=topology.edge_dim)
        variables[topology.name] = Variable((), np.int32(0), attrs)
    if crs:
        name = f"{first.name}_crs"
        variables[name] = Variable((), np.int32(0), crs[0])
        for variable in (*coords.values(), *variables.values()):
            if variable.dims:
                variable.attrs["grid_mapping"] = name
    return coords, variables, (f"{first.name}_crs" if crs else None)
