"""The xarray backend: files opened with engine="zorvane" as UGRID datasets, values read lazily."""

import json
import os
import pathlib
import pickle
import warnings

import numpy as np
import pytest

xr = pytest.importorskip("xarray")

import zorvane  # noqa: E402
from zorvane import xarray_backend  # noqa: E402
from group_fixtures import (  # noqa: E402
    add_stacked_group,
    face_array,
    make_mesh,
    scalar_values,
    vector_values,
    vertex_array,
)

# A quad and a triangle on five nodes, with elevations.
NODES = [(0.0, 0.0, 1.5), (10.0, 0.0, 2.5), (10.0, 10.0, 3.5), (0.0, 10.0, 4.5), (20.0, 5.0, 5.5)]
ELEMENTS = [(0, 1, 2, 3), (1, 4, 2)]
TRIANGLES = [(0, 1, 2), (0, 2, 3), (1, 4, 2)]
DEPTH_TIMES = [0.0, 0.5, 1.25, 2.0]  # hours


def depth_step(step, run=0):
    return np.arange(5.0) * (step + 1) + 10.0 * run


def write_2dm(path):
    mesh = zorvane.PyMesh("2DM")
    mesh.vertices = vertex_array(NODES)
    mesh.faces = face_array(ELEMENTS)
    mesh.save(str(path))
    return str(path)


def write_dat(mesh_path, dat_path, driver="ASCII_DAT", run=0, reference_time="2020-01-02T03:00:00"):
    """A depth group of four steps on the nodes of the mesh in mesh_path, written by `driver`."""
    mesh = zorvane.PyMesh(mesh_path)
    group = mesh.add_group("depth", file=str(dat_path), driver=driver)
    for step, hours in enumerate(DEPTH_TIMES):
        group.add_data(scalar_values(depth_step(step, run)), hours)
    if reference_time:
        group.reference_time = reference_time
    group.save()
    return str(dat_path)


def write_velocity_dat(mesh_path, dat_path):
    """A vector group of two steps on the faces (ASCII DAT names face files *_els.dat)."""
    mesh = zorvane.PyMesh(mesh_path)
    group = mesh.add_group(
        "velocity", file=str(dat_path), driver="ASCII_DAT", vector=True, location=zorvane.DataOnFaces
    )
    for step in range(2):
        group.add_data(vector_values([(1.0 + step, -1.0), (2.0 + step, -2.0)]), float(step))
    group.save()
    return str(dat_path)


@pytest.fixture
def run_files(tmp_path):
    mesh_path = write_2dm(tmp_path / "channel.2dm")
    return mesh_path, write_dat(mesh_path, tmp_path / "depth.dat")


def open_zorvane(*args, **kwargs):
    return xr.open_dataset(*args, engine="zorvane", **kwargs)


def module_groups(mesh_path, *datasets):
    mesh = zorvane.PyMesh(mesh_path)
    for results in datasets:
        mesh.load_datasets(results)
    return mesh, {group.name: group for group in mesh.groups}


def test_a_2dm_mesh_is_laid_out_by_the_ugrid_conventions(tmp_path):
    path = write_2dm(tmp_path / "channel.2dm")
    mesh = zorvane.PyMesh(path)
    ds = open_zorvane(path)

    topology = ds["mesh2d"].attrs
    assert topology["cf_role"] == "mesh_topology" and topology["topology_dimension"] == 2
    assert topology["node_coordinates"] == "mesh2d_node_x mesh2d_node_y"
    assert topology["face_node_connectivity"] == "mesh2d_face_nodes"
    np.testing.assert_array_equal(ds["mesh2d_node_x"], mesh.vertices["X"])
    np.testing.assert_array_equal(ds["mesh2d_node_y"], mesh.vertices["Y"])
    np.testing.assert_array_equal(ds["mesh2d_node_z"], mesh.vertices["Z"])
    faces = ds["mesh2d_face_nodes"]
    assert faces.attrs["_FillValue"] == -1 and faces.attrs["start_index"] == 0
    np.testing.assert_array_equal(faces, [[0, 1, 2, 3], [1, 4, 2, -1]])
    assert "mesh1d" not in ds and "mesh2d_crs" not in ds
    # The file's own group: its single dataset has no time axis.
    assert ds["Bed Elevation"].dims == ("mesh2d_nNodes",)
    np.testing.assert_array_equal(ds["Bed Elevation"], mesh.group(0).data(0)["U"])
    ds.close()


@pytest.mark.parametrize("driver", ["ASCII_DAT", "BINARY_DAT"])
def test_a_2dm_and_dat_pair_reads_value_for_value(tmp_path, driver):
    mesh_path = write_2dm(tmp_path / "channel.2dm")
    dat = write_dat(mesh_path, tmp_path / "depth.dat", driver)
    _, groups = module_groups(mesh_path, dat)
    depth = groups["depth"]

    ds = open_zorvane(mesh_path, datasets=[dat])
    assert ds["depth"].dims == ("time", "mesh2d_nNodes")
    assert ds["depth"].attrs["location"] == "node" and ds["depth"].attrs["mesh"] == "mesh2d"
    for step in range(depth.dataset_count):
        np.testing.assert_array_equal(ds["depth"].isel(time=step), depth.data(step)["U"])
    offsets = np.array([depth.dataset_time(i) * 3_600_000 for i in range(4)]).round().astype("timedelta64[ms]")
    if depth.reference_time:
        expected = np.datetime64(depth.reference_time, "ms") + offsets
    else:
        expected = offsets
    np.testing.assert_array_equal(ds["time"].values, expected.astype(ds["time"].dtype))
    ds.close()


def test_times_are_dates_from_the_reference_time_or_durations_without_one(tmp_path):
    mesh_path = write_2dm(tmp_path / "channel.2dm")
    dated = write_dat(mesh_path, tmp_path / "dated.dat")
    undated = write_dat(mesh_path, tmp_path / "undated.dat", reference_time=None)
    with open_zorvane(mesh_path, datasets=[dated]) as ds:
        assert ds["time"].values[2] == np.datetime64("2020-01-02T04:15:00")
    with open_zorvane(mesh_path, datasets=[undated]) as ds:
        assert ds["time"].dtype.kind == "m"
        assert ds["time"].values[1] == np.timedelta64(30, "m")


def test_groups_on_other_time_axes_get_their_own_and_vectors_two_variables(tmp_path, run_files):
    mesh_path, dat = run_files
    velocity = write_velocity_dat(mesh_path, tmp_path / "velocity_els.dat")
    _, groups = module_groups(mesh_path, dat, velocity)

    ds = open_zorvane(mesh_path, datasets=[dat, velocity])
    assert ds["velocity_x"].dims == ds["velocity_y"].dims == ("time_2", "mesh2d_nFaces")
    assert ds["time_2"].dtype.kind == "m" and len(ds["time_2"]) == 2
    for step in range(2):
        values = groups["velocity"].data(step)
        np.testing.assert_array_equal(ds["velocity_x"][step], values["U"])
        np.testing.assert_array_equal(ds["velocity_y"][step], values["V"])
    ds.close()


def write_square_ply(path, projection="EPSG:32633"):
    """A unit square with groups on vertices, faces (vector), edges and volumes, and a CRS."""
    mesh = make_mesh()
    mesh.projection = projection
    mesh.add_group("elevation").add_data(scalar_values([1.0, 2.0, 3.0, 4.0]), 0.0)
    mesh.add_group("velocity", location=zorvane.DataOnFaces, vector=True).add_data(
        vector_values([(1.0, 2.0), (3.0, 4.0)]), 0.0
    )
    mesh.add_group("flow", location=zorvane.DataOnEdges).add_data(scalar_values([5.0, 6.0, 7.0]), 0.0)
    add_stacked_group(mesh)
    mesh.save(str(path))
    return str(path)


def test_a_ply_with_groups_on_every_location(tmp_path):
    path = write_square_ply(tmp_path / "square.ply")
    mesh, groups = module_groups(path)
    with pytest.warns(UserWarning, match="layers"):
        ds = open_zorvane(path)

    # The edges are elements of their own beside the faces: a 1D topology on the same nodes.
    assert ds["mesh1d"].attrs["topology_dimension"] == 1
    assert ds["mesh1d"].attrs["node_dimension"] == "mesh2d_nNodes"
    np.testing.assert_array_equal(ds["mesh1d_edge_nodes"], [list(e) for e in mesh.edges])
    assert ds["mesh2d_crs"].attrs["epsg_code"] == "EPSG:32633"
    assert ds["elevation"].attrs["grid_mapping"] == "mesh2d_crs"
    assert ds["mesh2d_node_x"].attrs["grid_mapping"] == "mesh2d_crs"

    np.testing.assert_array_equal(ds["elevation"], groups["elevation"].data(0)["U"])
    np.testing.assert_array_equal(ds["velocity_x"], groups["velocity"].data(0)["U"])
    np.testing.assert_array_equal(ds["velocity_y"], groups["velocity"].data(0)["V"])
    assert ds["flow"].dims == ("mesh1d_nEdges",)
    np.testing.assert_array_equal(ds["flow"], groups["flow"].data(0)["U"])
    assert "layers" not in ds
    ds.close()


def test_a_mesh_of_edges_only_is_a_1d_topology(tmp_path):
    mesh = make_mesh(faces=())
    mesh.add_group("discharge", location=zorvane.DataOnEdges).add_data(scalar_values([1.0, 2.0, 3.0]), 0.0)
    path = str(tmp_path / "network.ply")
    mesh.save(path)
    with open_zorvane(path) as ds:
        assert "mesh2d" not in ds and ds["mesh1d"].attrs["topology_dimension"] == 1
        assert ds["mesh1d"].attrs["node_coordinates"] == "mesh1d_node_x mesh1d_node_y"
        assert ds["discharge"].dims == ("mesh1d_nEdges",)
        np.testing.assert_array_equal(ds["mesh1d_edge_nodes"], [[0, 1], [1, 2], [2, 3]])


def test_a_wkt_crs_is_kept_as_wkt(tmp_path):
    wkt = 'PROJCS["WGS 84 / UTM zone 33N",GEOGCS["WGS 84",DATUM["WGS_1984"]],UNIT["metre",1]]'
    path = write_square_ply(tmp_path / "square.ply", projection=wkt)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        ds = open_zorvane(path)
    assert ds["mesh2d_crs"].attrs["crs_wkt"] == wkt
    assert ds["mesh2d_node_x"].attrs["standard_name"] == "projection_x_coordinate"
    ds.close()


def test_a_mesh_built_in_memory_saved_and_reopened(tmp_path):
    mesh = make_mesh(edges=())
    mesh.add_group("water level").add_data(scalar_values([0.5, 0.25, 0.125, 1e300]), 0.0)
    target = str(tmp_path / "built.ply")
    mesh.save(target)
    reopened, groups = module_groups(target)

    ds = open_zorvane(target)
    np.testing.assert_array_equal(ds["water level"], groups["water level"].data(0)["U"])
    np.testing.assert_array_equal(ds["mesh2d_face_nodes"], [[0, 1, 2], [0, 2, 3]])
    np.testing.assert_array_equal(ds["mesh2d_node_x"], reopened.vertices["X"])
    ds.close()


def write_flagged_dat(path, vector=False):
    """An ASCII DAT on the nodes of write_2dm's mesh whose steps flag its faces (the quad, then the
    triangle): both wet; the triangle dry; both dry; a step without flags."""
    flags = [(1, 1), (1, 0), (0, 0), None]
    lines = ["DATASET", 'OBJTYPE "mesh2d"', "BEGVEC" if vector else "BEGSCL", "ND 5", "NC 2", 'NAME "wet"']
    for step, faces in enumerate(flags):
        lines.append(f"TS {0 if faces is None else 1} {step}.0")
        lines += [str(flag) for flag in faces or ()]
        lines += [f"{value} {-value}" if vector else str(value) for value in depth_step(step)]
    path.write_text("\n".join(lines + ["ENDDS"]) + "\n")
    return str(path)


def masked_by_active_flags(mesh, group, step):
    """The module's values of dataset `step` (a structured array), NaN where its active flags say
    inactive: a face flagged so, or a node of no face that is flagged active."""
    values = group.data(step).copy()
    active = group.active(step)
    if active is None or group.location not in (zorvane.DataOnFaces, zorvane.DataOnVertices):
        return values
    if group.location == zorvane.DataOnVertices and mesh.driver_name in ("GRIB", "NETCDF"):
        return values  # rasters: the flags only repeat which corner values are NaN
    if group.location == zorvane.DataOnFaces:
        inactive = ~active
    else:
        faces = mesh.faces
        in_a_face, in_a_wet_face = (np.zeros(mesh.vertex_count, bool) for _ in range(2))
        for slot in range(len(faces.dtype.names) - 1):
            used = faces["Vertices"] > slot
            in_a_face[faces[f"V{slot}"][used]] = True
            in_a_wet_face[faces[f"V{slot}"][used & active]] = True
        inactive = in_a_face & ~in_a_wet_face
    for field in values.dtype.names:
        values[field][inactive] = np.nan
    return values


@pytest.mark.parametrize("vector", [False, True], ids=["scalar", "vector"])
def test_values_the_file_flags_inactive_read_as_nan(tmp_path, vector):
    mesh_path = write_2dm(tmp_path / "channel.2dm")
    dat = write_flagged_dat(tmp_path / "wet.dat", vector)
    mesh, groups = module_groups(mesh_path, dat)
    wet = groups["wet"]
    assert [None if a is None else list(a) for a in map(wet.active, range(4))] == [
        [True, True],
        [True, False],
        [False, False],
        None,
    ]
    names = ["wet_x", "wet_y"] if vector else ["wet"]
    # Node 4 is the triangle's alone; nodes 1 and 2 are the quad's too, so they keep their values.
    expected_nan = [[], [4], [0, 1, 2, 3, 4], []]
    for loaded in (False, True):  # read step by step, or every step at once
        with open_zorvane(mesh_path, datasets=[dat]) as ds:
            ds = ds.load() if loaded else ds
            for name, field in zip(names, ("U", "V")):
                assert "inactive" in ds[name].attrs["comment"]
                want = [masked_by_active_flags(mesh, wet, step)[field] for step in range(4)]
                for step in range(4):
                    got = ds[name].isel(time=step).values
                    np.testing.assert_array_equal(got, want[step])
                    assert list(np.flatnonzero(np.isnan(got))) == expected_nan[step]
                np.testing.assert_array_equal(ds[name][1:3, 3:].values, [want[1][3:], want[2][3:]])


def write_tuflow_fv(path):
    """TUFLOW FV results on write_2dm's mesh: a water level on the faces and a depth on the nodes,
    three steps whose `stat` flags the faces as write_flagged_dat's first three do."""
    netCDF4 = pytest.importorskip("netCDF4")
    with netCDF4.Dataset(path, "w") as nc:
        sizes = {"NumCells2D": 2, "MaxNumCellVert": 4, "NumVert2D": 5, "NumCells3D": 2, "NumLayerFaces3D": 4, "Time": 3}
        for name, size in sizes.items():
            nc.createDimension(name, size)

        def variable(name, dims, values, dtype="f8", **attrs):
            nc.createVariable(name, dtype, dims)[:] = values
            nc[name].setncatts(attrs)

        variable("node_X", ("NumVert2D",), [x for x, _, _ in NODES])
        variable("node_Y", ("NumVert2D",), [y for _, y, _ in NODES])
        variable("node_Zb", ("NumVert2D",), [z for _, _, z in NODES])
        variable("cell_Nvert", ("NumCells2D",), [4, 3], "i4")
        variable("cell_node", ("NumCells2D", "MaxNumCellVert"), [[1, 2, 3, 4], [2, 5, 3, 0]], "i4")
        variable("ResTime", ("Time",), [0.0, 1.0, 2.0], units="hours since 2020-01-01 00:00:00")
        variable("stat", ("Time", "NumCells2D"), [[1, 1], [1, 0], [0, 0]], "i4")
        variable("H", ("Time", "NumCells2D"), [[1.0, 2.0], [3.0, 4.0], [5.0, 6.0]], long_name="water level")
        variable("D", ("Time", "NumVert2D"), [depth_step(step) for step in range(3)], long_name="depth")
        variable("NL", ("NumCells2D",), [1, 1], "i4")
        variable("idx3", ("NumCells2D",), [1, 2], "i4")
        variable("layerface_Z", ("Time", "NumLayerFaces3D"), np.zeros((3, 4)))
    return str(path)


def test_raster_values_beside_missing_ones_are_kept(tmp_path):
    # A 3 x 3 grid read through GDAL: its top corners have no value, so both top faces are flagged
    # inactive; the valid value between the two corners still reads as the file holds it.
    netCDF4 = pytest.importorskip("netCDF4")
    path = str(tmp_path / "grid.nc")
    with netCDF4.Dataset(path, "w") as nc:
        for name, values, units in (
            ("lat", [10.0, 11.0, 12.0], "degrees_north"),
            ("lon", [20.0, 21.0, 22.0], "degrees_east"),
        ):
            nc.createDimension(name, 3)
            nc.createVariable(name, "f8", (name,))[:] = values
            nc[name].units = units
        depth = nc.createVariable("depth", "f4", ("lat", "lon"), fill_value=-9999.0)
        depth[:] = np.ma.masked_invalid([[1.0, 2.0, 3.0], [4.0, 5.0, 6.0], [np.nan, 8.0, np.nan]])
    mesh, groups = module_groups(path)
    assert mesh.driver_name == "NETCDF" and not groups["depth"].active(0).all()
    with open_zorvane(path) as ds:
        np.testing.assert_array_equal(ds["depth"].values, groups["depth"].data(0)["U"])
        assert np.count_nonzero(np.isnan(ds["depth"].values)) == 2
        assert "comment" not in ds["depth"].attrs


def test_results_flagging_faces_mask_groups_on_faces_and_on_nodes(tmp_path):
    path = write_tuflow_fv(tmp_path / "run.nc")
    mesh, groups = module_groups(path)
    with open_zorvane(path) as ds:
        for name, nan_per_step in (("water level", [[], [1], [0, 1]]), ("depth", [[], [4], [0, 1, 2, 3, 4]])):
            assert "inactive" in ds[name].attrs["comment"]
            for step, expected_nan in enumerate(nan_per_step):
                got = ds[name].isel(time=step).values
                np.testing.assert_array_equal(got, masked_by_active_flags(mesh, groups[name], step)["U"])
                assert list(np.flatnonzero(np.isnan(got))) == expected_nan
        assert "comment" not in ds["Bed Elevation"].attrs


def test_groups_without_active_flags_read_as_the_file_holds_them(run_files):
    mesh_path, dat = run_files
    _, groups = module_groups(mesh_path, dat)
    assert groups["depth"].active(0) is None
    with open_zorvane(mesh_path, datasets=[dat]) as ds:
        assert "comment" not in ds["depth"].attrs
        np.testing.assert_array_equal(ds["depth"].values, groups["depth"].values())


@pytest.fixture
def read_calls(monkeypatch):
    """The (group name, step) of every dataset the backend reads."""
    calls = []
    real = xarray_backend._read_values

    def counted(group, first, stop):
        calls.extend((group.name, step) for step in range(first, stop))
        return real(group, first, stop)

    monkeypatch.setattr(xarray_backend, "_read_values", counted)
    return calls


def test_opening_reads_no_values_and_one_step_reads_one(run_files, read_calls):
    mesh_path, dat = run_files
    ds = open_zorvane(mesh_path, datasets=[dat])
    assert read_calls == []
    last = ds["depth"].isel(time=-1).values
    assert read_calls == [("depth", 3)]
    np.testing.assert_array_equal(last, depth_step(3))
    # Only the asked nodes and steps are given back; steps 0 and 2 are read, not 1.
    np.testing.assert_array_equal(
        ds["depth"].isel(time=[0, 2], mesh2d_nNodes=[4]).values, [[depth_step(0)[4]], [depth_step(2)[4]]]
    )
    assert read_calls[1:] == [("depth", 0), ("depth", 2)]
    np.testing.assert_array_equal(ds["depth"][-2:, :2].values, [depth_step(2)[:2], depth_step(3)[:2]])
    assert ds["depth"][2:2].values.shape == (0, 5)
    ds.close()


def test_the_two_components_of_a_vector_step_read_it_once(tmp_path, run_files, read_calls):
    mesh_path, _ = run_files
    velocity = write_velocity_dat(mesh_path, tmp_path / "velocity_els.dat")
    with open_zorvane(mesh_path, datasets=[velocity]) as ds:
        ds[["velocity_x", "velocity_y"]].isel(time=1).load()
    assert read_calls == [("velocity", 1)]


def test_lazy_arrays_pickle_by_path_and_reopen_after_close(run_files):
    mesh_path, dat = run_files
    ds = open_zorvane(mesh_path, datasets=[dat], chunks={"time": 1})
    assert ds["depth"].chunks == ((1, 1, 1, 1), (5,))
    with open_zorvane(mesh_path, datasets=[dat], chunks={}) as preferred:
        assert preferred["depth"].chunks == ((1, 1, 1, 1), (5,))  # one step per chunk unless asked otherwise
        # dask's default scheduler: threads of this process, reading in turn.
        np.testing.assert_array_equal(preferred["depth"].max("time").values, depth_step(3))
    restored = pickle.loads(pickle.dumps(ds["depth"]))
    ds.close()
    np.testing.assert_array_equal(restored.isel(time=1).values, depth_step(1))


def test_runs_on_one_mesh_file_share_its_geometry(tmp_path, run_files):
    mesh_path, first = run_files
    second = write_dat(mesh_path, tmp_path / "second.dat", run=1)
    with open_zorvane(mesh_path, datasets=[first]) as one, open_zorvane(mesh_path, datasets=[second]) as two:
        for name in ("mesh2d_node_x", "mesh2d_face_nodes"):
            assert np.shares_memory(one[name].values, two[name].values)
            assert not one[name].values.flags.writeable  # so that no run changes another's
        np.testing.assert_array_equal(two["depth"].isel(time=0), depth_step(0, run=1))
        np.testing.assert_array_equal(one["depth"].isel(time=0), depth_step(0))


def test_a_results_file_written_again_is_read_afresh(tmp_path, run_files):
    mesh_path, dat = run_files
    before = open_zorvane(mesh_path, datasets=[dat])
    before["depth"].isel(time=0).load()
    write_dat(mesh_path, dat, run=1)
    os.utime(dat, ns=(1, 1))  # a time no earlier write had, whatever the file system's resolution
    with open_zorvane(mesh_path, datasets=[dat]) as after:
        np.testing.assert_array_equal(after["depth"].isel(time=0), depth_step(0, run=1))
    before.close()
    with pytest.raises(ValueError, match="changed since the dataset was opened"):
        before["depth"].isel(time=1).load()


def test_drop_variables_and_mesh_choice(run_files):
    mesh_path, dat = run_files
    with open_zorvane(mesh_path, datasets=[dat], drop_variables=["Bed Elevation", "mesh2d_node_z"], mesh=0) as ds:
        assert "Bed Elevation" not in ds and "mesh2d_node_z" not in ds and "depth" in ds
    with pytest.raises(IndexError, match="no mesh 3"):
        open_zorvane(mesh_path, mesh=3)
    with pytest.raises(ValueError, match="no mesh named 'other'"):
        open_zorvane(mesh_path, mesh="other")


def test_errors_name_the_file(tmp_path, run_files):
    mesh_path, _ = run_files
    missing = str(tmp_path / "missing.2dm")
    with pytest.raises(ValueError, match="Err_FileNotFound.*missing.2dm"):
        open_zorvane(missing)
    junk = tmp_path / "junk.2dm"
    junk.write_text("not a mesh\n")
    with pytest.raises(ValueError, match="Err_UnknownFormat.*junk.2dm"):
        open_zorvane(str(junk))
    with pytest.raises(ValueError, match="Err_FileNotFound.*nowhere.dat"):
        open_zorvane(mesh_path, datasets=[str(tmp_path / "nowhere.dat")])


def test_xarray_picks_the_engine_for_mesh_suffixes_only(run_files):
    entrypoint = xarray_backend.ZorvaneBackendEntrypoint()
    assert entrypoint.guess_can_open("run.2dm") and entrypoint.guess_can_open("mesh.ply")
    for other in ("results.nc", "notes.txt", "depth.dat"):
        assert not entrypoint.guess_can_open(other)
    with xr.open_dataset(run_files[0]) as ds:
        assert ds["mesh2d"].attrs["cf_role"] == "mesh_topology"


def test_xugrid_reads_what_the_backend_returns(tmp_path, run_files):
    xugrid = pytest.importorskip("xugrid")
    mesh_path, dat = run_files
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # xugrid's notes on numba and on an unknown CRS
        uds = xugrid.UgridDataset(open_zorvane(mesh_path, datasets=[dat]))
        ply = xugrid.UgridDataset(open_zorvane(write_square_ply(tmp_path / "square.ply")))
    grid = uds.ugrid.grid
    np.testing.assert_array_equal(grid.face_node_connectivity, [[0, 1, 2, 3], [1, 4, 2, -1]])
    np.testing.assert_array_equal(grid.node_x, [n[0] for n in NODES])
    np.testing.assert_array_equal(uds["depth"].isel(time=3).values, depth_step(3))
    assert sorted(g.topology_dimension for g in ply.grids) == [1, 2]
    assert ply["flow"].ugrid.grid.topology_dimension == 1


@pytest.mark.skipif(bool(os.environ.get("ZORVANE_SANITIZED")), reason="worker processes under AddressSanitizer")
def test_a_cluster_of_worker_processes_computes_the_maximum_over_runs(tmp_path, read_calls):
    distributed = pytest.importorskip("distributed")
    mesh_path = write_2dm(tmp_path / "channel.2dm")
    runs = [write_dat(mesh_path, tmp_path / f"run{k}.dat", "BINARY_DAT", run=k) for k in range(3)]
    expected = []
    for run in runs:
        _, groups = module_groups(mesh_path, run)
        depth = groups["depth"]
        expected.append(np.max([depth.data(i)["U"] for i in range(depth.dataset_count)], axis=0))

    with (
        distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster,
        distributed.Client(cluster) as client,
    ):
        maxima = [open_zorvane(mesh_path, datasets=[run], chunks={"time": 1})["depth"].max("time") for run in runs]
        computed = client.compute(maxima, sync=True)
    assert read_calls == []  # every value was read in the workers' processes, none here
    for result, want in zip(computed, expected):
        np.testing.assert_array_equal(result.values, want)


@pytest.mark.skipif(bool(os.environ.get("ZORVANE_SANITIZED")), reason="worker processes under AddressSanitizer")
def test_the_many_runs_example_runs(run_python):
    pytest.importorskip("distributed")
    example = os.path.join(os.path.dirname(__file__), os.pardir, "examples", "many_runs.py")
    code = (
        f"import sys, runpy; sys.argv = ['many_runs', '--runs', '3', '--steps', '3', '--size', '3']; "
        f"runpy.run_path({os.path.abspath(example)!r}, run_name='__main__')"
    )
    result = run_python(code, timeout=120)
    assert result.returncode == 0, result.stderr[-2000:]
    assert "same as numpy on the module's arrays: True" in result.stdout


def _mesh_writers():
    """Short name and file suffix of every driver that loads and saves meshes (formats joining the
    engine join this list)."""
    writers = []
    for driver in zorvane.drivers():
        if driver.save_mesh_capability and driver.mesh_load_capability:
            suffix = driver.filters.split(";;")[0].split()[0].lstrip("*")
            writers.append(pytest.param(driver.name, suffix, id=driver.name))
    return writers


@pytest.mark.parametrize("driver, suffix", _mesh_writers())
def test_every_mesh_format_opens_in_xarray_and_xugrid(tmp_path, driver, suffix):
    xugrid = pytest.importorskip("xugrid")
    path = str(tmp_path / f"mesh{suffix}")
    built = zorvane.PyMesh(driver)
    built.vertices = vertex_array(NODES)
    built.faces = face_array(TRIANGLES)  # every writer holds triangles (SELAFIN and TINs nothing else)
    built.save(path)
    reopened = zorvane.PyMesh(path)
    width = reopened.largest_face
    expected = [list(face)[1 : 1 + face[0]] + [-1] * (width - face[0]) for face in reopened.faces]

    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        ds = open_zorvane(path)
        grid = xugrid.UgridDataset(ds).ugrid.grid
    np.testing.assert_array_equal(ds["mesh2d_face_nodes"], expected)
    np.testing.assert_array_equal(grid.face_node_connectivity, expected)
    np.testing.assert_array_equal(grid.node_x, reopened.vertices["X"])
    np.testing.assert_array_equal(grid.node_y, reopened.vertices["Y"])
    ds.close()


SHARED = pathlib.Path(os.environ.get("ZORVANE_SHARED_DIR") or pathlib.Path(__file__).resolve().parents[2] / "shared")
CORPUS = SHARED / "corpus"


def _split_uri(uri):
    """(path, mesh name or None) of a corpus mesh URI: a path, DRIVER:"path" or "path":name."""
    if '"' not in uri:
        return uri, None
    before, path, after = uri.split('"', 2)
    return path, after[1:] or None if after.startswith(":") else None


def _corpus_cases():
    """The sample meshes of the formats the engine reads, with their results files."""
    if not (CORPUS / "cases.json").is_file():
        return [pytest.param(None, marks=pytest.mark.skip(reason=f"{CORPUS} not found"))]
    loaded_drivers = {driver.name for driver in zorvane.drivers()}
    cases = []
    for case in json.loads((CORPUS / "cases.json").read_text()):
        expected = json.loads((CORPUS / "expected" / f"{case['id']}.json").read_text())
        if case["driver"] in loaded_drivers and expected.get("loaded") and (expected["faces"] or expected["edges"]):
            cases.append(pytest.param(case, id=case["id"]))
    return cases


@pytest.mark.parametrize("case", _corpus_cases())
def test_sample_files_of_every_format_open_lazily_in_xarray_and_xugrid(case, read_calls):
    xugrid = pytest.importorskip("xugrid")
    data = CORPUS / "data"
    path, name = _split_uri(case["mesh"])
    path = str(data / path)
    datasets = [str(data / results) for results in case["datasets"]]
    uri = case["mesh"].split('"')[0] + f'"{path}"' + (f":{name}" if name else "") if '"' in case["mesh"] else path
    try:
        mesh = zorvane.PyMesh(uri)
        for results in datasets:
            mesh.load_datasets(results)
    except ValueError as error:
        pytest.skip(f"the module does not read this case whole ({error})")

    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # groups on volumes left out; xugrid's notes
        ds = open_zorvane(path, mesh=name, datasets=datasets)
        uds = xugrid.UgridDataset(ds)
    assert read_calls == []
    topology = "mesh2d" if mesh.face_count else "mesh1d"
    np.testing.assert_array_equal(ds[f"{topology}_node_x"], mesh.vertices["X"])
    assert {grid.topology_dimension for grid in uds.grids} == ({2} if mesh.face_count else set()) | (
        {1} if mesh.edge_count else set()
    )
    seen = set()
    for group in mesh.groups:
        variable = group.name if group.has_scalar else f"{group.name}_x"
        if group.location == zorvane.DataOnVolumes or group.dataset_count == 0 or group.name in seen:
            continue
        seen.add(group.name)
        last = group.dataset_count - 1
        values = ds[variable].isel(time=last) if group.dataset_count > 1 else ds[variable]
        np.testing.assert_array_equal(values.values, masked_by_active_flags(mesh, group, last)["U"])
    ds.close()
