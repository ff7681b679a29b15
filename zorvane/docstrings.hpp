// What help() shows for the members that the interface leaves undocumented: one line of type and
// meaning each, in the words of libzorvanepython.pyi (a test holds the two to the same members).
#pragma once

namespace docs {

// Shared by the pickling refusal of every class.
inline constexpr char kReduce[] = "__reduce__(self)\nRefused: the object wraps a native handle that cannot be pickled.";
// The signature is followed by a plain newline, not by the "--" line that CPython looks for, so it
// stays in __doc__ as text and no __text_signature__ is derived from it.
inline constexpr char kSetstate[] =
    "__setstate__(self, state, /)\nRefused: the object wraps a native handle that cannot be pickled.";

// Driver
inline constexpr char kDriverFilters[] = "str: the file-name filters of the driver, one glob pattern per suffix";
inline constexpr char kDriverSaveMesh[] = "bool: the driver writes meshes";
inline constexpr char kDriverDatasetsSuffix[] =
    "str: the suffix of the results files the driver writes (\"dat\"), empty when it writes none";
inline constexpr char kDriverMeshLoad[] = "bool: the driver reads meshes";

// PyMesh
inline constexpr char kEnter[] = "__enter__(self) -> PyMesh\nReturns the mesh itself, for a with block.";
// The False matters in a with block: Python then lets an exception raised inside the block go on
// after the mesh is closed.
inline constexpr char kExit[] =
    "__exit__(self, type, value, traceback) -> False\nCloses the mesh: afterwards its getters answer None.";
// For driver 2DM, path a.2dm and name m1 the form described here reads 2DM:"a.2dm":m1.
inline constexpr char kMeshUri[] =
    "str: DRIVER:\"path\" and, for a file of several meshes, :name; setting it changes the path and name only";
// None and 0 differ: MeshAdapter::vertexCount() answers 0 when it has no handle, so the None
// promised here has to come from the layer above the adapter.
inline constexpr char kVertexCount[] = "int: the number of vertices (None once the mesh is closed)";
inline constexpr char kFaceCount[] = "int: the number of faces (None once the mesh is closed)";
inline constexpr char kEdgeCount[] = "int: the number of edges (None once the mesh is closed)";
// This number fixes the width of the faces array: a largest face of 4 gives the fields Vertices,
// V0, V1, V2 and V3.
inline constexpr char kLargestFace[] = "int: the largest number of vertices of a face";
inline constexpr char kProjection[] = "str: the coordinate reference system (EPSG code or WKT); set it with a str";
// Both x bounds come before the y bounds, the order of the parameters of MeshAdapter::extent(),
// unlike the common (min x, min y, max x, max y).
inline constexpr char kExtent[] = "tuple[float, float, float, float]: (min x, max x, min y, max y)";
inline constexpr char kMeshDriverName[] = "str: the short name of the mesh's driver";
inline constexpr char kGroupCount[] = "int: the number of dataset groups";
inline constexpr char kVertices[] =
    "numpy.ndarray: the vertices, fields X, Y, Z (f8); assigning an array of that form adds vertices";
// Vertices tells how many slots count. With a largest face of 4, a triangle is exported as
// Vertices = 3, three indices and V3 = 0; that last 0 is padding, not a reference to vertex 0.
inline constexpr char kFaces[] =
    "numpy.ndarray: the faces, fields Vertices, V0, V1, ... (u4, one slot per vertex of the largest face); "
    "assigning an array of that form adds faces";
inline constexpr char kEdges[] = "numpy.ndarray: the edges, fields START, END (u4); assigning one adds edges";
inline constexpr char kGroups[] = "list[DatasetGroup]: every dataset group, in the mesh's order";
// Reading gives bytes and writing takes str. Assignment sets entries key by key
// (MeshAdapter::setMetadata), so keys absent from the dict are not visited.
inline constexpr char kMetadata[] =
    "dict[bytes, bytes]: the metadata as stored; assigning a dict of str to str sets those keys";

// DatasetGroup
inline constexpr char kGroupClass[] =
    "A dataset group of a mesh: one dataset of scalar or 2D vector values per time step, on its vertices, "
    "faces, edges or volumes.\n\nGet one from PyMesh.group(), PyMesh.groups or PyMesh.add_group(); "
    "DatasetGroup() alone is detached from any mesh.";
// The members and their numbers are those that createEnumerations() lists for MDAL_DataLocation,
// for example DataOnFaces = 2.
inline constexpr char kLocation[] = "MDAL_DataLocation: where the values lie (DataOnVertices, DataOnFaces, ...)";
inline constexpr char kGroupName[] = "str: the group's name";
inline constexpr char kDatasetCount[] = "int: the number of datasets (time steps)";
inline constexpr char kGroupDriverName[] = "str: the short name of the driver that reads or writes the group";
inline constexpr char kHasScalar[] = "bool: True for scalar values (field U), False for 2D vectors (U and V)";
// One dataset alone does not make a group temporal; it takes at least two.
inline constexpr char kIsTemporal[] = "bool: the group has more than one time step";
inline constexpr char kReferenceTime[] =
    "str: the ISO 8601 date-time that dataset times count from, empty when unknown; set it with a str";
inline constexpr char kLevelCount[] = "int: the largest number of vertical levels of data on volumes";
inline constexpr char kMinmax[] = "tuple[float, float]: (minimum, maximum) over all datasets";
inline constexpr char kGroupMetadata[] =
    "dict[bytes, bytes]: the group's metadata as stored; assigning a dict of str to str sets those keys";
inline constexpr char kGroupVertexCount[] = "int: the number of vertices of the group's mesh";
inline constexpr char kGroupFaceCount[] = "int: the number of faces of the group's mesh";
inline constexpr char kGroupEdgeCount[] = "int: the number of edges of the group's mesh";
// The group's handle is obtained from the mesh's handle, which ~MeshAdapter closes, so the group
// has to hold on to the mesh for as long as it is used.
inline constexpr char kGroupMesh[] = "PyMesh | None: the mesh the group came from (kept alive by the group)";
inline constexpr char kEditMode[] = "bool: the group is open for add_data(); save() closes it";
inline constexpr char kGroupUri[] = "str: the file the group is read from or written to";

}  // namespace docs
