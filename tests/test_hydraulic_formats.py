"""2DM meshes and DAT results through the module: what a hydraulic modeller's script does."""

import struct

import numpy as np
import pytest

from zorvane import Datasource, Driver, MDAL_DataLocation, PyMesh

# Two faces (a quad and a triangle) and one line element, materials in one column; edges are
# numbered on their own, so the line element is 1 like the first face.
MESH_2DM = """MESH2D
NUM_MATERIALS_PER_ELEM 1
ND 1 0.0 0.0 1.5
ND 2 10.0 0.0 2.5
ND 3 10.0 10.0 3.5
ND 4 0.0 10.0 4.5
ND 5 20.0 5.0 5.5
E4Q 1 1 2 3 4 7
E3T 2 2 5 3 9
E2L 1 4 1 1
"""


@pytest.fixture
def mesh_2dm(tmp_path):
    path = tmp_path / "channel.2dm"
    path.write_text(MESH_2DM)
    return path


def scalar_values(values):
    array = np.zeros(len(values), dtype=[("U", "<f8")])
    array["U"] = values
    return array


def test_a_2dm_file_loads_with_geometry_and_groups(mesh_2dm):
    source = Datasource(mesh_2dm)
    assert source.meshes == [f'2DM:"{mesh_2dm}"']
    mesh = source.load()
    assert (mesh.vertex_count, mesh.face_count, mesh.edge_count) == (5, 2, 1)
    np.testing.assert_array_equal(mesh.vertices["Z"], [1.5, 2.5, 3.5, 4.5, 5.5])
    faces = mesh.faces
    np.testing.assert_array_equal(faces["Vertices"], [4, 3])
    assert tuple(faces[0])[1:5] == (0, 1, 2, 3)
    assert tuple(faces[1])[1:4] == (1, 4, 2)
    assert tuple(mesh.edges[0]) == (3, 0)

    groups = {group.name: group for group in mesh.groups}
    assert list(groups) == ["Bed Elevation", "Material ID"]
    np.testing.assert_array_equal(groups["Bed Elevation"].data(0)["U"], mesh.vertices["Z"])
    materials = groups["Material ID"]
    assert materials.location == MDAL_DataLocation.DataOnFaces
    np.testing.assert_array_equal(materials.data(0)["U"], [7, 9])


@pytest.mark.parametrize("driver, magic", [("ASCII_DAT", b"DATASET"), ("BINARY_DAT", struct.pack("<i", 3000))])
def test_results_on_a_2dm_mesh_are_written_as_dat(mesh_2dm, tmp_path, driver, magic):
    mesh = Datasource(mesh_2dm).load()
    target = tmp_path / "depth.dat"
    group = mesh.add_group("depth", file=str(target), driver=driver)
    for step, time in enumerate((0.0, 0.5, 1.25)):
        group.add_data(scalar_values(np.arange(5) + step), time)
    group.save()

    assert target.read_bytes().startswith(magic)
    assert group.dataset_count == 3
    assert [group.dataset_time(i) for i in range(3)] == [0.0, 0.5, 1.25]
    np.testing.assert_array_equal(group.data(2)["U"], np.arange(5) + 2)


def test_a_mesh_built_from_arrays_round_trips_through_2dm(tmp_path):
    mesh = PyMesh("2DM")
    vertices = np.zeros(4, dtype=[("X", "<f8"), ("Y", "<f8"), ("Z", "<f8")])
    vertices["X"] = [0.0, 1.0, 1.0, 123456.123456789]
    vertices["Y"] = [0.0, 0.0, 1.0, -2.5]
    vertices["Z"] = [99.999999, 0.1, -3e-7, 1e12]
    mesh.vertices = vertices
    faces = np.zeros(2, dtype=[("Vertices", "<u4"), ("V0", "<u4"), ("V1", "<u4"), ("V2", "<u4"), ("V3", "<u4")])
    faces[0] = (4, 0, 1, 2, 3)
    faces[1] = (3, 0, 2, 3, 0)
    mesh.faces = faces

    target = tmp_path / "built.2dm"
    mesh.save(str(target), Driver("2DM"))
    again = Datasource(target).load()
    np.testing.assert_array_equal(again.vertices, vertices)
    np.testing.assert_array_equal(again.faces, faces)


def test_a_2dm_mesh_converts_to_ply_with_its_groups(mesh_2dm, tmp_path):
    mesh = Datasource(mesh_2dm).load()
    target = tmp_path / "channel.ply"
    mesh.save(str(target), Driver("PLY"))

    again = Datasource(target).load()
    np.testing.assert_array_equal(again.vertices, mesh.vertices)
    np.testing.assert_array_equal(again.faces, mesh.faces)
    np.testing.assert_array_equal(again.edges, mesh.edges)
    groups = {group.name: group for group in again.groups}
    assert list(groups) == ["Bed Elevation", "Material ID"]
    np.testing.assert_array_equal(groups["Material ID"].data(0)["U"], [7, 9])


@pytest.mark.parametrize("driver", ["ASCII_DAT", "BINARY_DAT"])
def test_a_2dm_and_dat_pair_reads_back_through_load_datasets(mesh_2dm, tmp_path, driver):
    target = tmp_path / "depth.dat"
    writer = Datasource(mesh_2dm).load()
    group = writer.add_group("depth", file=str(target), driver=driver)
    for step, time in enumerate((0.0, 0.5, 1.25)):
        group.add_data(scalar_values(np.linspace(0.25, 1.25, 5) * (step + 1)), time)
    group.save()

    mesh = Datasource(mesh_2dm).load()
    added = mesh.load_datasets(target)  # a pathlib.Path, as a str would do
    assert [group.name for group in mesh.groups] == ["Bed Elevation", "Material ID", "depth"]
    assert [group.name for group in added] == ["depth"]
    depth = added[0]
    assert depth.location == MDAL_DataLocation.DataOnVertices
    assert [depth.dataset_time(i) for i in range(depth.dataset_count)] == [0.0, 0.5, 1.25]
    np.testing.assert_allclose(depth.data(2)["U"], np.linspace(0.25, 1.25, 5) * 3)
    # The mesh's own groups are still there, and still read.
    np.testing.assert_array_equal(mesh.group("Material ID").data(0)["U"], [7, 9])


def test_load_datasets_refuses_what_it_cannot_read(mesh_2dm, tmp_path):
    mesh = Datasource(mesh_2dm).load()
    with pytest.raises(ValueError, match="Err_FileNotFound"):
        mesh.load_datasets(str(tmp_path / "missing.dat"))
    not_results = tmp_path / "notes.dat"
    not_results.write_text("these are not results\n")
    with pytest.raises(ValueError, match="Err_UnknownFormat"):
        mesh.load_datasets(not_results)
    results = tmp_path / "depth.dat"
    group = mesh.add_group("depth", file=str(results), driver="ASCII_DAT")
    group.add_data(scalar_values(np.arange(5.0)), 0.0)
    group.save()
    smaller = PyMesh("PLY")
    smaller.vertices = np.zeros(3, dtype=[("X", "<f8"), ("Y", "<f8"), ("Z", "<f8")])
    with pytest.raises(ValueError, match="Err_IncompatibleMesh"):  # results of another mesh
        smaller.load_datasets(results)
    with pytest.raises(TypeError):
        mesh.load_datasets(42)
    with pytest.raises(ValueError):
        mesh.load_datasets("depth\0.dat")
    assert (mesh.group_count, smaller.group_count) == (3, 0)  # nothing was added by the failures

    mesh.__exit__(None, None, None)
    with pytest.raises(ValueError, match="Err_IncompatibleMesh"):
        mesh.load_datasets(not_results)
