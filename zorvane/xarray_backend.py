"""xarray backend: any mesh file the module reads, as an xarray Dataset laid out by the UGRID conventions.

    import xarray as xr
    ds = xr.open_dataset("run.2dm", engine="zorvane", datasets=["run_depth.dat"])
    ds.depth.isel(time=-1)                 # reads one time step
    xugrid.UgridDataset(ds)                # the topology variables are what xugrid reads

The geometry is read when the file is opened; the values of the dataset groups stay in the file
until xarray asks for them, one time step at a time. The lazy arrays name their file rather than
hold it, so a Dataset opened with ``chunks={"time": 1}`` computes on dask.distributed workers: each
worker process opens the file itself, once, and keeps it open for the steps that follow.

Values the file marks inactive read as NaN. Results files flag faces active or inactive (wet or
dry) per time step, as ``group.active(i)`` and ``group.inactive(i)`` give them: a value on an
inactive face is NaN, and so is a value on a node whose every face is inactive (a node of a wet
face keeps its value, as a map of the wet faces draws it). Rasters (GRIB, netCDF grids) flag a face
inactive where a corner has no value, which reads NaN already: their nodes are not masked. Variables of such groups say so in
their ``comment`` attribute. Groups without flags, and values on edges (which face flags do not
describe), are given as the file holds them; checking a group for flags reads nothing.
"""

import os
import threading
import warnings
from collections import OrderedDict

import numpy as np
from xarray import Dataset, Variable
from xarray.backends import BackendArray, BackendEntrypoint
from xarray.core import indexing

import zorvane
from zorvane._ugrid_layout import GeometryArrays, face_node_connectivity, mesh_variables, topologies

# Container formats that other xarray engines own: a file of these kinds opens with zorvane only
# when the caller names the engine, never by xarray's guess.
# Suffixes many formats share (FLO-2D's project files are .DAT and .OUT text files, as are DAT results).
_GENERIC_SUFFIXES = {
    ".nc",
    ".nc4",
    ".cdf",
    ".h5",
    ".hdf5",
    ".he5",
    ".grb",
    ".grib",
    ".grib2",
    ".tif",
    ".tiff",
    ".dat",
    ".out",
}
_MILLISECONDS_PER_HOUR = 3_600_000.0
_OPEN_MESHES_PER_PROCESS = 16
# What NaN says in the values of a group whose datasets flag faces active or inactive.
# Drivers of rasters, whose face flags say only that a corner of the face has no value: that value
# reads NaN already, and masking nodes by their faces would hide the valid values beside it.
_FLAGS_FROM_NODE_VALUES = frozenset({"GRIB", "NETCDF"})
_INACTIVE_MEANING = {
    "face": "NaN where the file flags the face inactive (dry) at that time",
    "node": "NaN where the file flags every face of the node inactive (dry) at that time",
}


# ---- files, opened once per process ---------------------------------------------------------


def _mesh_uris(path):
    """The mesh URIs MDAL lists in the file (empty when it lists none)."""
    return [uri for uri in zorvane.Datasource(path).meshes if uri]


def _uri_mesh_name(uri):
    """The mesh name of a URI DRIVER:"path":name (the text after the quoted path), or ''."""
    closing = uri.rfind('"')
    rest = uri[closing + 1 :] if closing >= 0 else uri.partition(":")[2]
    return rest[1:] if rest.startswith(":") else ""


def _resolve_mesh(path, mesh):
    """The URI to load: the file itself for the first mesh, else the file's mesh of that index or name."""
    if mesh is None:
        return path
    uris = _mesh_uris(path)
    if isinstance(mesh, int) and not isinstance(mesh, bool):
        try:
            return uris[mesh]
        except IndexError:
            raise IndexError(f"{path!r} holds {len(uris)} mesh(es); there is no mesh {mesh}") from None
    if isinstance(mesh, str):
        for uri in uris:
            if _uri_mesh_name(uri) == mesh:
                return uri
        names = [_uri_mesh_name(uri) for uri in uris]
        raise ValueError(f"{path!r} holds no mesh named {mesh!r}; its meshes: {names}")
    raise TypeError(f"mesh must be None, an int or a str, not {type(mesh).__name__}")


def _file_identity(paths):
    """Modification time and size of each file (None for one that is missing)."""
    identity = []
    for path in paths:
        try:
            status = os.stat(path)
        except OSError:
            identity.append(None)
        else:
            identity.append((status.st_mtime_ns, status.st_size))
    return tuple(identity)


class _OpenMesh:
    """A loaded mesh with its results files and its groups, in the order they joined the mesh."""

    def __init__(self, source):
        if _file_identity(source.files) != source.identity:
            # A worker reopening a file rewritten since the Dataset was opened would read values
            # that do not belong to the layout it was given.
            raise ValueError(f"{source.path!r} or its results files changed since the dataset was opened")
        try:
            self.mesh = zorvane.PyMesh(source.uri)
        except ValueError as error:
            raise ValueError(f"{error}: cannot open {source.path!r} as a mesh") from error
        for results in source.datasets:
            try:
                self.mesh.load_datasets(results)
            except ValueError as error:
                self.close()
                raise ValueError(f"{error}: cannot read {results!r} as results of {source.path!r}") from error
        self.groups = self.mesh.groups
        # The vector step read last, so that its x and y components read it once.
        self.last_vector_step = None
        self._node_faces = None  # made when a group on nodes first has an inactive face
        self._checked = {}  # group index: (group, location its flags describe)

    def inactive(self, group, location, step):
        """The values of dataset `step` the file flags inactive (an index of them), or None when
        it flags none or has no flags."""
        faces = group.inactive(step)  # None, with nothing read, for a dataset without flags
        if faces is None or not len(faces):
            return None
        if location == zorvane.DataOnFaces:
            return faces
        if self._node_faces is None:
            self._node_faces = _NodeFaces(self.mesh.faces, self.mesh.vertex_count)
        return self._node_faces.on_inactive_faces_only(faces)

    def group(self, index, name):
        """The group `index` and the location of its values if face flags describe them (faces
        and nodes; not edges or volumes), else None; looked up once."""
        found = self._checked.get(index)
        if found is None:
            group = self.groups[index] if index < len(self.groups) else None
            if group is None or group.name != name:
                raise ValueError(f"the file no longer holds the group {name!r} where it was opened")
            found = self._checked[index] = (group, _masked_location(self.mesh, group.location))
        return found

    def close(self):
        self.mesh.__exit__(None, None, None)


def _masked_location(mesh, location):
    """`location` if face flags mask its values (faces; nodes, but not of rasters), else None."""
    if location == zorvane.DataOnFaces:
        return location
    if location == zorvane.DataOnVertices and mesh.driver_name not in _FLAGS_FROM_NODE_VALUES:
        return location
    return None


class _NodeFaces:
    """The faces of each node, counted, to tell the nodes whose every face is inactive."""

    def __init__(self, faces, vertex_count):
        self.face_nodes = face_node_connectivity(faces)
        self.faces_per_node = np.bincount(self.face_nodes[self.face_nodes >= 0], minlength=vertex_count)

    def on_inactive_faces_only(self, inactive_faces):
        """Mask of the nodes that belong to faces and to inactive ones only (work in proportion to
        the inactive faces, plus one pass over the nodes)."""
        nodes = self.face_nodes[inactive_faces]
        inactive_per_node = np.bincount(nodes[nodes >= 0], minlength=len(self.faces_per_node))
        return (inactive_per_node == self.faces_per_node) & (self.faces_per_node > 0)


class _MeshSource:
    """Names a mesh (file, mesh URI, results files) and opens it on first use in each process.

    Only the names are pickled: a dask worker that unpickles a lazy array opens the file itself.
    The meshes a process opened are kept in one small table shared by every source naming the same
    file, least recently used closed first; one lock serialises opening and reading, since the
    engine keeps one status for the whole process."""

    _lock = threading.RLock()
    _open = OrderedDict()

    def __init__(self, path, uri, datasets, identity=None):
        self.path, self.uri, self.datasets = path, uri, tuple(datasets)
        # The files as they were when the dataset was opened: a file rewritten since (a model run
        # again) is a new entry of the table, opened afresh, and one that a worker finds changed
        # is refused.
        self.identity = _file_identity(self.files) if identity is None else identity

    @property
    def files(self):
        return (self.path, *self.datasets)

    @property
    def key(self):
        return (self.path, self.uri, self.datasets, self.identity)

    def __getstate__(self):
        return {"path": self.path, "uri": self.uri, "datasets": self.datasets, "identity": self.identity}

    def __setstate__(self, state):
        self.__init__(state["path"], state["uri"], state["datasets"], state["identity"])

    def opened(self):
        """The open mesh (call with the lock held)."""
        found = self._open.get(self.key)
        if found is None:
            found = _OpenMesh(self)
            self._open[self.key] = found
            while len(self._open) > _OPEN_MESHES_PER_PROCESS:
                self._open.popitem(last=False)[1].close()
        self._open.move_to_end(self.key)
        return found

    def close(self):
        with self._lock:
            found = self._open.pop(self.key, None)
            if found is not None:
                found.close()

    def read_steps(self, array, first, stop):
        """Datasets first to stop - 1 of the array's group as float64 (steps, elements), or
        (steps, elements, 2) for vectors, NaN where the file flags a value inactive. The step
        of a vector read last is kept for its other component; scalar steps are not kept: a kept
        array would make every read allocate fresh pages rather than reuse the last one's."""
        key = (array.group_index, first, stop)
        with self._lock:
            opened = self.opened()
            cached = opened.last_vector_step
            if array.vector and cached is not None and cached[0] == key:
                return cached[1]
            group, flagged = opened.group(array.group_index, array.group_name)
            values = _read_values(group, first, stop)
            if values.shape[1] != array.elements:
                raise ValueError(
                    f"dataset {first} of {array.group_name!r} in {self.path!r} holds "
                    f"{values.shape[1]} values, not the {array.elements} it was opened with"
                )
            for row, step in enumerate(range(first, stop) if flagged else ()):
                inactive = opened.inactive(group, flagged, step)
                if inactive is not None:
                    values[row][inactive] = np.nan  # the read's own array: masked in place
            if array.vector and stop == first + 1:
                opened.last_vector_step = (key, values)
            return values


def _forget_open_meshes():
    """A forked process starts with a table of its own: the parent's lock may be held at the fork."""
    _MeshSource._lock = threading.RLock()
    _MeshSource._open = OrderedDict()


if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=_forget_open_meshes)


def _read_values(group, first, stop):
    """group.values(first, stop): the one place values are read (tests count the calls here).
    It reads straight into the array it returns, which group.data(i) and a copy would not."""
    return group.values(first, stop)


# ---- lazy values ----------------------------------------------------------------------------


class ZorvaneArray(BackendArray):
    """The values of one dataset group (one component of a vector group), read one step at a time.

    Shape (steps, elements) for a group of several steps, (elements,) for a group of one."""

    def __init__(self, source, group_index, group_name, component, steps, elements, temporal):
        self.source, self.group_index, self.group_name = source, group_index, group_name
        self.component, self.vector = component, component is not None  # 0 x, 1 y, None scalar
        self.steps, self.elements, self.temporal = steps, elements, temporal
        self.shape = (steps, elements) if temporal else (elements,)
        self.dtype = np.dtype("f8")

    def __getitem__(self, key):
        if isinstance(key, indexing.BasicIndexer):
            # Integers and slices, such as one time step: read as they are, with no decomposition.
            return self._read(key.tuple)
        return indexing.explicit_indexing_adapter(key, self.shape, indexing.IndexingSupport.OUTER, self._read)

    def _read(self, key):
        if not self.temporal:
            return self._values(0, 1)[0][key[0]]
        time_key, element_key = key
        if isinstance(time_key, (int, np.integer)):  # one step, the common case
            step = range(self.steps)[time_key]
            return self._values(step, step + 1)[0][element_key]
        if isinstance(time_key, slice):
            steps = range(self.steps)[time_key]
            if steps.step == 1 and steps:  # a run of steps, as load() and dask's chunks ask: one read
                run = self._values(steps.start, steps.stop)[:, element_key]
                return np.ascontiguousarray(run) if self.vector else run  # not half a (steps, n, 2) array
        else:
            steps = np.arange(self.steps)[time_key]
        out = np.empty((len(steps),) + np.empty(self.elements, dtype=bool)[element_key].shape, dtype=self.dtype)
        for row, step in enumerate(steps):
            out[row] = self._values(int(step), int(step) + 1)[0][element_key]
        return out

    def one_step(self, step):
        """The whole of dataset `step` (0 <= step < steps) of a group of several steps."""
        return self._values(step, step + 1)[0]

    def _values(self, first, stop):
        """Datasets first to stop - 1, this array's component: (steps, elements)."""
        values = self.source.read_steps(self, first, stop)
        return values if self.component is None else values[..., self.component]


class _LazyValues(indexing.LazilyIndexedArray):
    """xarray's lazy indexing over a ZorvaneArray, with a short road for the key asked most, one
    whole time step of the whole array (``ds.depth[i]``, ``isel(time=i)``, a dask chunk of one
    step): the same key xarray would compose, without composing it."""

    __slots__ = ()

    def __getitem__(self, indexer):
        key = indexer.tuple
        if (
            type(indexer) is indexing.BasicIndexer
            and len(key) == 2
            and isinstance(key[0], (int, np.integer))
            and key[1] == _WHOLE
            and self.key.tuple == _WHOLE_STEPS
        ):
            steps, elements = self.array.shape
            if -steps <= key[0] < steps:
                one_step = object.__new__(type(self))
                one_step.array, one_step._shape = self.array, (elements,)
                one_step.key = indexing.BasicIndexer((int(key[0]) % steps, _WHOLE))
                return one_step
        return super().__getitem__(indexer)

    def get_duck_array(self):
        # The read of one whole step, straight to the backend array: the key made above needs
        # none of xarray's general handling.
        key = self.key.tuple
        if len(key) == 2 and type(key[0]) is int and key[1] == _WHOLE and len(self._shape) == 1:
            return self.array.one_step(key[0])
        return super().get_duck_array()


_WHOLE = slice(None)
_WHOLE_STEPS = (_WHOLE, _WHOLE)


# ---- dataset groups as variables, and the Dataset -------------------------------------------


def _times(group):
    """The group's times: datetime64 from its reference time, timedelta64 when it has none."""
    hours = np.array([group.dataset_time(i) for i in range(group.dataset_count)], dtype="f8")
    known = np.isfinite(hours)  # the engine answers NaN for a time it cannot give
    milliseconds = np.where(known, np.rint(np.where(known, hours, 0.0) * _MILLISECONDS_PER_HOUR), 0.0)
    offsets = milliseconds.astype("i8").astype("timedelta64[ms]")
    offsets[~known] = np.timedelta64("NaT")
    reference = group.reference_time
    if reference:
        return np.datetime64(reference, "ms") + offsets
    return offsets


def _text(raw):
    return raw.decode("utf-8", errors="replace") if isinstance(raw, bytes) else str(raw)


def _group_attrs(group, topology, location, grid_mapping):
    attrs = {"long_name": group.name, "mesh": topology.name, "location": location}
    for key, value in (group.metadata or {}).items():
        key = _text(key)
        if key != "name":
            attrs[key] = _text(value)
    if grid_mapping:
        attrs["grid_mapping"] = grid_mapping
    return attrs


def _unique(name, taken):
    candidate, k = name, 1
    while candidate in taken:
        k += 1
        candidate = f"{name}_{k}"
    taken.add(candidate)
    return candidate


def _group_variables(source, opened, surface, network, grid_mapping, drop, taken):
    """One lazy variable per dataset group (two for a vector group), with their time coordinates."""
    mesh = opened.mesh
    placement = {
        zorvane.DataOnVertices: (surface or network, "node", lambda t: t.node_dim, mesh.vertex_count),
        zorvane.DataOnFaces: (surface, "face", lambda t: t.face_dim, mesh.face_count),
        zorvane.DataOnEdges: (network, "edge", lambda t: t.edge_dim, mesh.edge_count),
    }
    variables, time_coords, skipped = {}, {}, []
    for index, group in enumerate(opened.groups):
        name = group.name
        where = placement.get(group.location)
        if where is None or where[0] is None:
            skipped.append(name)
            continue
        topology, location, dimension_of, elements = where
        # A vector is two variables, <name>_x and <name>_y, rather than one with a component
        # dimension: UGRID files store vectors that way (D-Flow FM's ucx and ucy, say), so xugrid
        # reads, plots and writes each component as an ordinary field of one value per node, face
        # or edge, with nothing more to select first; a to_netcdf round trip keeps the layout, and
        # xarray's quiver plot takes the two components by variable name.
        fields = [("U", name)] if group.has_scalar else [("U", f"{name}_x"), ("V", f"{name}_y")]
        fields = [(field, variable) for field, variable in fields if variable not in drop and name not in drop]
        if not fields or group.dataset_count == 0:
            continue
        temporal = group.dataset_count > 1
        dims = (dimension_of(topology),)
        if temporal:
            dims = (_time_dimension(_times(group), time_coords),) + dims
        attrs = _group_attrs(group, topology, location, grid_mapping)
        if _masked_location(mesh, group.location) is not None and mesh.face_count and group.inactive(0) is not None:
            attrs["comment"] = "; ".join(filter(None, (attrs.get("comment"), _INACTIVE_MEANING[location])))
        for field, variable_name in fields:
            component = None if group.has_scalar else "UV".index(field)
            array = ZorvaneArray(source, index, name, component, group.dataset_count, elements, temporal)
            variable = Variable(dims, (_LazyValues if temporal else indexing.LazilyIndexedArray)(array), dict(attrs))
            variable.encoding["preferred_chunks"] = {dims[0]: 1} if temporal else {}
            if not group.has_scalar:
                variable.attrs["long_name"] = f"{name} ({'x' if field == 'U' else 'y'} component)"
            variables[_unique(variable_name, taken)] = variable
    if skipped:
        warnings.warn(
            f"left out dataset groups on volumes (or on no nodes, faces or edges): {skipped}", stacklevel=5
        )  # the caller of xarray.open_dataset
    return variables, {
        name: Variable(name, values, {"standard_name": "time", "axis": "T"}) for name, values in time_coords.items()
    }


def _time_dimension(times, time_coords):
    """The name of the time axis holding these times: 'time' for the first, time_2 ... for others."""
    for name, values in time_coords.items():
        if values.dtype == times.dtype and np.array_equal(values, times):
            return name
    name = "time" if not time_coords else f"time_{len(time_coords) + 1}"
    time_coords[name] = times
    return name


def open_mesh_dataset(path, mesh=None, datasets=(), drop_variables=None):
    """The Dataset of one mesh of `path` with the dataset groups of the mesh and of `datasets`."""
    # Absolute paths: a dask worker may read the file from another working directory.
    path = os.path.abspath(os.fspath(path))
    if isinstance(datasets, (str, os.PathLike)):
        datasets = [datasets]
    source = _MeshSource(path, _resolve_mesh(path, mesh), [os.path.abspath(os.fspath(d)) for d in datasets or ()])
    drop = set([drop_variables] if isinstance(drop_variables, str) else drop_variables or ())
    with _MeshSource._lock:
        opened = source.opened()
        try:
            loaded = opened.mesh
            surface, network = topologies(loaded)
            if surface is None and network is None:
                raise ValueError(f"{path!r} holds a mesh without faces or edges: nothing to lay out as UGRID")
            geometry = GeometryArrays.of(source, loaded, surface, network)
            coords, variables, grid_mapping = mesh_variables(loaded, geometry, surface, network)
            taken = set(coords) | set(variables)
            values, times = _group_variables(source, opened, surface, network, grid_mapping, drop, taken)
        except BaseException:
            source.close()
            raise
    variables.update(values)
    coords.update(times)
    attrs = {"Conventions": "CF-1.8 UGRID-1.0", "source": f"{loaded.driver_name} file read by zorvane"}
    dataset = Dataset(variables, coords=coords, attrs=attrs)
    dataset = dataset.drop_vars([name for name in drop if name in dataset.variables])
    dataset.set_close(source.close)
    return dataset


class ZorvaneBackendEntrypoint(BackendEntrypoint):
    """Mesh and results files of every format zorvane reads (2DM, PLY, DAT, ...), laid out as UGRID."""

    description = "Meshes and their dataset groups through zorvane, laid out by the UGRID conventions"
    open_dataset_parameters = ("filename_or_obj", "drop_variables", "mesh", "datasets")

    def open_dataset(self, filename_or_obj, *, drop_variables=None, mesh=None, datasets=()):
        if not isinstance(filename_or_obj, (str, os.PathLike)):
            raise TypeError(f"the zorvane engine opens files by path, not {type(filename_or_obj).__name__}")
        return open_mesh_dataset(filename_or_obj, mesh=mesh, datasets=datasets, drop_variables=drop_variables)

    def guess_can_open(self, filename_or_obj):
        if not isinstance(filename_or_obj, (str, os.PathLike)):
            return False
        suffix = os.path.splitext(os.fspath(filename_or_obj))[1].lower()
        if not suffix or suffix in _GENERIC_SUFFIXES:
            return False
        # Results files (DAT, ...) hold no mesh: they open as the `datasets` of the mesh they belong to.
        return any(driver.mesh_load_capability and suffix in driver.filters.lower() for driver in zorvane.drivers())
