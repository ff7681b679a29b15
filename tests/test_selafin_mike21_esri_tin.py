"""TELEMAC SELAFIN results, MIKE 21 meshes and Esri TIN folders through the module."""

import numpy as np
import pytest

from zorvane import Datasource, Driver, MDAL_DataLocation, PyMesh
from group_fixtures import scalar_values, vector_columns

VERTEX_TYPE = [("X", "<f8"), ("Y", "<f8"), ("Z", "<f8")]
TRIANGLE_TYPE = [("Vertices", "<u4"), ("V0", "<u4"), ("V1", "<u4"), ("V2", "<u4")]

MESH_2DM = """MESH2D
ND 1 500000.125 4200000.5 1.5
ND 2 500010.0 4200000.0 2.5
ND 3 500010.0 4200010.25 3.5
ND 4 500000.0 4200010.0 4.5
E3T 1 1 2 3 1
E3T 2 1 3 4 1
"""


@pytest.fixture
def mesh_2dm(tmp_path):
    path = tmp_path / "channel.2dm"
    path.write_text(MESH_2DM)
    return path


def test_a_2dm_mesh_converts_to_selafin_and_back(mesh_2dm, tmp_path):
    mesh = Datasource(mesh_2dm).load()
    target = tmp_path / "channel.slf"
    mesh.save(str(target), Driver("SELAFIN"))

    source = Datasource(target)
    assert source.meshes == [f'SELAFIN:"{target}"']
    again = source.load()
    np.testing.assert_array_equal(again.vertices[["X", "Y"]], mesh.vertices[["X", "Y"]])
    np.testing.assert_array_equal(again.vertices["Z"], 0.0)  # SELAFIN keeps no z
    np.testing.assert_array_equal(again.faces, mesh.faces)

    back = tmp_path / "back.2dm"
    again.save(str(back), Driver("2DM"))
    np.testing.assert_array_equal(Datasource(back).load().faces, mesh.faces)


def test_selafin_results_read_at_several_time_steps(mesh_2dm, tmp_path):
    results = tmp_path / "results.slf"
    writer = Datasource(mesh_2dm).load()
    depth = writer.add_group("Water Depth", file=str(results), driver="SELAFIN")
    velocity = writer.add_group("Velocity", file=str(results), driver="SELAFIN", vector=True)
    for group in (depth, velocity):
        group.reference_time = "2021-03-04T05:06:07"
    times = [0.0, 0.25, 0.5, 1.0]
    for step, time in enumerate(times):
        depth.add_data(scalar_values(np.arange(4.0) * step), time)
    depth.save()
    for step, time in enumerate(times):
        velocity.add_data(vector_columns(np.full(4, step + 0.5), np.arange(4.0) - step), time)
    velocity.save()

    mesh = Datasource(results).load()
    assert [group.name for group in mesh.groups] == ["water depth", "velocity "]
    depth, velocity = mesh.groups
    assert depth.location == MDAL_DataLocation.DataOnVertices
    assert depth.reference_time == "2021-03-04T05:06:07"
    assert [depth.dataset_time(i) for i in range(depth.dataset_count)] == times
    np.testing.assert_array_equal(depth.data(3)["U"], np.arange(4.0) * 3)
    np.testing.assert_array_equal(velocity.data(2)["U"], np.full(4, 2.5))
    np.testing.assert_array_equal(velocity.data(2)["V"], np.arange(4.0) - 2)

    # The same results loaded into the 2DM mesh they were computed on.
    onto = Datasource(mesh_2dm).load()
    added = onto.load_datasets(results)
    assert [group.name for group in added] == ["water depth", "velocity "]
    np.testing.assert_array_equal(added[0].data(1)["U"], np.arange(4.0))


def test_a_mike21_mesh_reads_and_writes(tmp_path):
    source = tmp_path / "bay.mesh"
    source.write_text(
        "100079 1000 5 UTM-33\n"
        "1 0.0 0.0 -1.5 1\n2 10.0 0.0 -2.0 0\n3 10.0 10.0 -3.25 0\n4 0.0 10.0 -4.0 1\n5 20.0 5.0 -5.0 2\n"
        "2 4 25\n1 1 2 3 4\n2 2 5 3 0\n"
    )
    mesh = Datasource(source).load()
    assert mesh.projection == "UTM-33"
    assert [group.name for group in mesh.groups] == ["VertexType", "Bed Elevation"]
    np.testing.assert_array_equal(mesh.group("VertexType").data(0)["U"], [1, 0, 0, 1, 2])
    np.testing.assert_array_equal(mesh.faces["Vertices"], [4, 3])

    target = tmp_path / "copy.mesh"
    mesh.save(str(target), Driver("Mike21"))
    again = Datasource(target).load()
    np.testing.assert_array_equal(again.vertices, mesh.vertices)
    np.testing.assert_array_equal(again.faces, mesh.faces)
    np.testing.assert_array_equal(again.group("VertexType").data(0)["U"], [1, 0, 0, 1, 2])
    assert again.projection == "UTM-33"


def test_an_esri_tin_folder_reads(tmp_path):
    tin = tmp_path / "tin"
    tin.mkdir()
    (tin / "tnxy.adf").write_bytes(np.array([0, 0, 10, 0, 10, 10, 0, 10], dtype=">f8").tobytes())
    (tin / "tnz.adf").write_bytes(np.array([1.5, 2.5, 3.5, 4.5], dtype=">f4").tobytes())
    (tin / "tnod.adf").write_bytes(np.array([1, 2, 3, 1, 3, 4], dtype=">i4").tobytes())
    (tin / "thul.adf").write_bytes(np.array([1, 2, 3, 4], dtype=">i4").tobytes())
    (tin / "prj.adf").write_text('GEOGCS["GCS_WGS_1984"]\n')

    source = Datasource(tin / "tnxy.adf")
    assert source.meshes == [f'ESRI_TIN:"{tin / "tnxy.adf"}"']
    mesh = source.load()
    assert mesh.projection == 'GEOGCS["GCS_WGS_1984"]'
    np.testing.assert_array_equal(mesh.vertices["Z"], [1.5, 2.5, 3.5, 4.5])
    assert [tuple(face)[1:] for face in mesh.faces] == [(0, 1, 2), (0, 2, 3)]
    np.testing.assert_array_equal(mesh.group("Altitude").data(0)["U"], [1.5, 2.5, 3.5, 4.5])
