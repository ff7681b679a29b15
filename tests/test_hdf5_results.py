"""HDF5 results through the module: HEC-RAS plan files, XMDF results loaded onto a 2DM mesh and
FLO-2D projects, read and (FLO-2D) written, each checked against what h5py reads from the file."""

import pathlib

import numpy as np
import pytest

h5py = pytest.importorskip("h5py")

from zorvane import Datasource, MDAL_DataLocation  # noqa: E402

CORPUS = pathlib.Path(__file__).resolve().parent.parent.parent / "shared" / "corpus" / "data"


def corpus_file(relative):
    path = CORPUS / relative
    if not path.exists():
        pytest.skip(f"the shared corpus is not beside the project ({path} missing)")
    return path


def groups_by_name(mesh):
    return {group.name: group for group in mesh.groups}


SERIES = "Results/Unsteady/Output/Output Blocks/Base Output/Unsteady Time Series"


def write_plan(path):
    """A HEC-RAS plan of one flow area: the unit square and a perimeter cell, two time steps."""
    with h5py.File(path, "w") as plan:
        plan.attrs["File Type"] = np.bytes_("HEC-RAS Results")
        plan["Geometry/2D Flow Areas/Names"] = np.array([b"Area 1"])
        area = plan.create_group("Geometry/2D Flow Areas/Area 1")
        area["FacePoints Coordinate"] = np.array([[0, 0], [1, 0], [1, 1], [0, 1]], dtype="f8")
        area["Cells FacePoint Indexes"] = np.array([[0, 1, 2, 3], [0, 1, -1, -1]], dtype="i4")
        area["Cells Minimum Elevation"] = np.array([1.0, np.nan], dtype="f4")
        area["Cells Face and Orientation Info"] = np.array([[0, 4], [4, 1]], dtype="i4")
        area["Cells Face and Orientation Values"] = np.array([[0, 1], [1, 1], [2, 1], [3, 1], [0, -1]], dtype="i4")
        area["Faces FacePoint Indexes"] = np.array([[0, 1], [1, 2], [2, 3], [3, 0]], dtype="i4")
        series = plan.create_group(SERIES)
        series["Time"] = np.array([0.0, 2.0])
        series["Time"].attrs["Variables"] = np.array([b"Time|Hours"])
        series["Time Date Stamp"] = np.array([b"15MAR2021 06:30:00", b"15MAR2021 08:30:00"])
        results = series.create_group("2D Flow Areas/Area 1")
        results["Depth"] = np.array([[0.0, 0.25], [0.5, 0.75]], dtype="f4")
        results["Water Surface"] = np.array([[1.0, 2.0], [1.5, 2.5]], dtype="f4")
        # Side components of the velocity (3, -1) in the square.
        results["Face Velocity"] = np.array([[1, 3, -1, -3], [0, 0, 0, 0]], dtype="f4")


def test_a_hec_ras_plan_gives_depth_and_velocity_per_time_step(tmp_path):
    path = tmp_path / "model.p01.hdf"
    write_plan(path)
    source = Datasource(str(path))
    assert source.meshes == [f'HEC2D:"{path}"']
    mesh = source.load()
    assert (mesh.vertex_count, mesh.face_count) == (4, 2)
    groups = groups_by_name(mesh)
    assert list(groups) == ["Bed Elevation", "Water Surface", "Depth", "Velocity"]
    depth = groups["Depth"]
    assert depth.location == MDAL_DataLocation.DataOnFaces
    assert depth.reference_time == "2021-03-15T06:30:00"
    assert [depth.dataset_time(i) for i in range(depth.dataset_count)] == [0.0, 2.0]
    np.testing.assert_array_equal(depth.data(0)["U"], [np.nan, 0.25])  # a depth of 0 is dry
    np.testing.assert_array_equal(depth.data(1)["U"], [0.5, 0.75])
    np.testing.assert_array_equal(groups["Water Surface"].data(0)["U"], [np.nan, 2.0])  # at the bed
    velocity = groups["Velocity"].data(0)
    np.testing.assert_allclose([velocity["U"][0], velocity["V"][0]], [3, -1], atol=1e-12)
    assert np.isnan(velocity["U"][1]) and np.isnan(velocity["V"][1])


def test_the_corpus_plan_file_reads_depth_as_stored():
    path = corpus_file("hec2d/1area/test.p01.hdf")
    depth = groups_by_name(Datasource(str(path)).load())["Depth"]
    assert depth.dataset_count == 41
    with h5py.File(path, "r") as plan:
        stored = plan[SERIES + "/2D Flow Areas/1/Depth"][20].astype("f8")
    expected = np.where(np.abs(stored) < np.finfo(np.float32).eps, np.nan, stored)
    np.testing.assert_array_equal(depth.data(20)["U"], expected)
    assert depth.dataset_time(20) == pytest.approx(10.0)


def test_xmdf_results_load_onto_their_2dm_mesh():
    mesh_path = corpus_file("2dm/regular_grid.2dm")
    results = corpus_file("xmdf/regular_grid.xmdf")
    mesh = Datasource(str(mesh_path)).load()
    added = mesh.load_datasets(str(results))
    assert [group.name for group in added] == [
        "Depth/Maximums",
        "Vector Velocity/Maximums",
        "Velocity/Maximums",
        "Depth",
        "Vector Velocity",
        "Velocity",
        "Time of Peak V",
        "Time of Peak h",
    ]
    groups = groups_by_name(mesh)
    depth, vectors = groups["Depth"], groups["Vector Velocity"]
    assert depth.location == MDAL_DataLocation.DataOnVertices
    assert depth.dataset_count == 61
    with h5py.File(results, "r") as xmdf:
        np.testing.assert_array_equal(depth.data(30)["U"], xmdf["xmdf_format/Temporal/Depth/Values"][30])
        stored = xmdf["xmdf_format/Temporal/Vector Velocity/Values"][30]
        np.testing.assert_array_equal(vectors.data(30)["U"], stored[:, 0])
        np.testing.assert_array_equal(vectors.data(30)["V"], stored[:, 1])
        assert depth.dataset_time(30) == pytest.approx(xmdf["xmdf_format/Temporal/Depth/Times"][30])
        # The group range is the file's Mins and Maxs, not worked out again.
        assert depth.minmax == pytest.approx(
            (
                float(xmdf["xmdf_format/Temporal/Depth/Mins"][:].min()),
                float(xmdf["xmdf_format/Temporal/Depth/Maxs"][:].max()),
            )
        )


def test_a_flo2d_project_reads_velocity_vectors():
    base = corpus_file("flo2d/basic/BASE.OUT")
    mesh = Datasource(str(base)).load()
    velocity = groups_by_name(mesh)["Velocity"]
    assert not velocity.has_scalar
    assert velocity.location == MDAL_DataLocation.DataOnFaces
    values = velocity.data(1)
    # The first three cells have no velocity at 1.5 h (FLO-2D writes 0 for none).
    np.testing.assert_array_equal(values["U"], [np.nan] * 3 + [2.0] * 6)
    np.testing.assert_array_equal(values["V"], [np.nan] * 3 + [2.0] * 6)


def write_grid(folder):
    (folder / "CADPTS.DAT").write_text("1 1.0 1.0\n2 3.0 1.0\n3 5.0 1.0\n")
    (folder / "FPLAIN.DAT").write_text("1 0 2 0 0 0.04 10.0\n2 0 3 0 1 0.04 11.0\n3 0 0 0 2 0.04 12.0\n")
    base = folder / "BASE.OUT"
    base.write_text("")
    return base


def test_flo2d_groups_written_into_timdep_hdf5_read_back_equal(tmp_path):
    base = write_grid(tmp_path)
    timdep = tmp_path / "TIMDEP.HDF5"
    mesh = Datasource(str(base)).load()
    depth_steps = {0.5: [1.0, np.nan, 3.0], 1.0: [np.nan, 2.5, 4.0]}
    depth = mesh.add_group("Depth", location=MDAL_DataLocation.DataOnFaces, file=str(timdep), driver="FLO2D")
    for time, values in depth_steps.items():
        depth.add_data(np.array(values, dtype=[("U", "<f8")]), time)
    depth.save()
    velocity = mesh.add_group(
        "Velocity", location=MDAL_DataLocation.DataOnFaces, file=str(timdep), driver="FLO2D", vector=True
    )
    vectors = np.array([(1.0, -1.0), (np.nan, np.nan), (0.5, 2.0)], dtype=[("U", "<f8"), ("V", "<f8")])
    velocity.add_data(vectors, 0.25)
    velocity.save()

    with h5py.File(timdep, "r") as written:
        assert written["File Type"][0] == b"Xmdf"
        results = written["TIMDEP NETCDF OUTPUT RESULTS"]
        assert results.attrs["Grouptype"][0] == b"Generic"
        assert sorted(results) == ["Depth", "Velocity"]
        assert results["Depth"].attrs["Grouptype"][0] == b"DATASET SCALAR"
        assert results["Velocity"].attrs["Grouptype"][0] == b"DATASET VECTOR"
        assert results["Depth"].attrs["TimeUnits"][0] == b"Hours"
        np.testing.assert_array_equal(results["Depth/Times"][:], [0.5, 1.0])
        # No data is written as 0, which is how FLO-2D marks it.
        np.testing.assert_array_equal(results["Depth/Values"][:], [[1, 0, 3], [0, 2.5, 4]])
        assert results["Depth/Values"].dtype == np.float32
        np.testing.assert_array_equal(results["Depth/Maxs"][:], [3, 4])
        np.testing.assert_array_equal(results["Velocity/Values"][0], [[1, -1], [0, 0], [0.5, 2]])

    again = groups_by_name(Datasource(str(base)).load())
    assert list(again) == ["Bed Elevation", "Depth", "Velocity"]
    read = again["Depth"]
    assert [read.dataset_time(i) for i in range(read.dataset_count)] == list(depth_steps)
    for i, values in enumerate(depth_steps.values()):
        np.testing.assert_array_equal(read.data(i)["U"], values)
    np.testing.assert_array_equal(again["Velocity"].data(0)["U"], vectors["U"])
    np.testing.assert_array_equal(again["Velocity"].data(0)["V"], vectors["V"])


def read_depth_steps_in_child(mesh, steps, pipe):
    """The child's side: reads `steps` of the mesh its parent loaded and sends their sums back."""
    pipe.send([float(np.sum(mesh.group("Depth").data(step)["U"])) for step in steps])


def test_a_forked_child_reads_on_where_its_parent_read_ahead(tmp_path):
    """A plan of more cells than one read-ahead window: the parent reads a step (the next windows
    are read ahead on a thread the child does not have), then a child made by fork() reads the
    steps after it from the same mesh."""
    import multiprocessing

    cells, steps = 70000, 3
    path = tmp_path / "strip.p01.hdf"
    points = np.array([[x, y] for y in (0.0, 1.0) for x in range(cells + 1)], dtype="f8")
    first = np.arange(cells)
    depth = (np.arange(steps * cells).reshape(steps, cells) % 97 + 1).astype("f4") * np.float32(0.01)
    with h5py.File(path, "w") as plan:
        plan.attrs["File Type"] = np.bytes_("HEC-RAS Results")
        plan["Geometry/2D Flow Areas/Names"] = np.array([b"Strip"])
        area = plan.create_group("Geometry/2D Flow Areas/Strip")
        area["FacePoints Coordinate"] = points
        area["Cells FacePoint Indexes"] = np.column_stack([first, first + 1, first + cells + 2, first + cells + 1])
        area["Cells Minimum Elevation"] = np.zeros(cells, dtype="f4")
        series = plan.create_group(SERIES)
        series["Time"] = np.arange(steps, dtype="f8")
        series["Time"].attrs["Variables"] = np.array([b"Time|Hours"])
        series["Time Date Stamp"] = np.array([b"15MAR2021 06:30:00"] * steps)
        series["2D Flow Areas/Strip/Depth"] = depth
    mesh = Datasource(str(path)).load()
    np.testing.assert_array_equal(mesh.group("Depth").data(0)["U"], depth[0])
    context = multiprocessing.get_context("fork")  # the mesh passes to the child as it is
    ours, theirs = context.Pipe()
    child = context.Process(target=read_depth_steps_in_child, args=(mesh, [1, 2], theirs))
    child.start()
    got = ours.recv() if ours.poll(60) else None
    child.join(10)
    if child.is_alive():
        child.kill()
    assert got == [float(np.sum(depth[1], dtype="f8")), float(np.sum(depth[2], dtype="f8"))]
    assert child.exitcode == 0
    np.testing.assert_array_equal(mesh.group("Depth").data(2)["U"], depth[2])
