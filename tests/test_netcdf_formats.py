"""netCDF results through the module: UGRID written and read back (and opened by netCDF4 and
xarray), and the results files of D-Flow FM, TUFLOW FV, ANUGA and 3Di loaded with every time step."""

import pathlib

import numpy as np
import pytest

from zorvane import Datasource, Driver, MDAL_DataLocation
from group_fixtures import scalar_values, vector_columns

CORPUS = pathlib.Path(__file__).resolve().parent.parent.parent / "shared" / "corpus" / "data"

MESH_2DM = """MESH2D
ND 1 0.0 0.0 1.5
ND 2 10.0 0.0 2.5
ND 3 10.0 10.0 3.5
ND 4 0.0 10.0 4.5
ND 5 20.0 5.0 5.5
E4Q 1 1 2 3 4 1
E3T 2 2 5 3 1
"""


@pytest.fixture
def ugrid_results(tmp_path):
    """A 2DM mesh saved as UGRID with a vertex and a face group of three time steps."""
    source = tmp_path / "channel.2dm"
    source.write_text(MESH_2DM)
    mesh = Datasource(source).load()
    mesh.projection = "EPSG:32633"
    target = tmp_path / "channel.nc"
    mesh.save(str(target), Driver("Ugrid"))
    depth = mesh.add_group("water depth", file=str(target), driver="Ugrid")
    depth.reference_time = "2024-05-01T06:00:00"
    velocity = mesh.add_group(
        "velocity", location=MDAL_DataLocation.DataOnFaces, vector=True, file=str(target), driver="Ugrid"
    )
    velocity.reference_time = "2024-05-01T06:00:00"
    for step, time in enumerate((0.0, 0.5, 1.0)):
        depth.add_data(scalar_values(np.arange(5) * 0.5 + step), time)
        velocity.add_data(vector_columns([step, 1.0], [-1.0, np.nan]), time)
    depth.save()
    velocity.save()
    return target


def test_a_2dm_mesh_converts_to_ugrid_and_back(ugrid_results, tmp_path):
    source = Datasource(ugrid_results)
    assert source.meshes == [f'Ugrid:"{ugrid_results}":mesh2d']
    mesh = source.load()
    original = Datasource(tmp_path / "channel.2dm").load()
    np.testing.assert_array_equal(mesh.vertices, original.vertices)
    np.testing.assert_array_equal(mesh.faces, original.faces)
    assert mesh.projection == "EPSG:32633"
    assert [group.name for group in mesh.groups] == ["Bed Elevation", "velocity", "water depth"]
    depth = mesh.group("water depth")
    assert depth.reference_time == "2024-05-01T06:00:00"
    assert [depth.dataset_time(i) for i in range(depth.dataset_count)] == [0.0, 0.5, 1.0]
    np.testing.assert_array_equal(depth.data(2)["U"], np.arange(5) * 0.5 + 2)
    velocity = mesh.group("velocity")
    assert velocity.location == MDAL_DataLocation.DataOnFaces
    np.testing.assert_array_equal(velocity.data(1)["U"], [1.0, 1.0])
    np.testing.assert_array_equal(velocity.data(1)["V"], [-1.0, np.nan])

    back = tmp_path / "again.2dm"
    mesh.save(str(back), Driver("2DM"))
    again = Datasource(back).load()
    np.testing.assert_array_equal(again.vertices, original.vertices)
    np.testing.assert_array_equal(again.faces, original.faces)


def test_a_written_file_opens_with_netcdf4_and_xarray(ugrid_results):
    netCDF4 = pytest.importorskip("netCDF4")
    xarray = pytest.importorskip("xarray")
    with netCDF4.Dataset(ugrid_results) as dataset:
        assert dataset.Conventions == "CF-1.6 UGRID-1.0"
        assert dataset["mesh2d"].cf_role == "mesh_topology"
        np.testing.assert_array_equal(dataset["mesh2d_node_x"][:], [0, 10, 10, 0, 20])
        faces = dataset["mesh2d_face_nodes"][:]
        np.testing.assert_array_equal(faces[0], [0, 1, 2, 3])
        assert faces.mask[1, 3] and list(faces[1, :3]) == [1, 4, 2]
        assert dataset["time"].units == "hours since 2024-05-01 06:00:00"
    with xarray.open_dataset(ugrid_results, engine="netcdf4") as dataset:
        depth = dataset["mesh2d_water_depth"]
        assert depth.dims == ("time", "nmesh2d_node")
        np.testing.assert_array_equal(depth.values[2], np.arange(5) * 0.5 + 2)
        assert str(dataset["time"].values[1]) == "2024-05-01T06:30:00.000000000"
        assert np.isnan(dataset["mesh2d_velocity_y_"].values[0, 1])


def corpus_file(relative):
    path = CORPUS / relative
    if not path.exists():
        pytest.skip(f"the shared corpus is not beside this checkout ({relative})")
    return path


# (file, driver, group read, the time step read: the last one)
RESULTS = [
    ("ugrid/D-Flow1.1/simplebox_hex7_map.nc", "Ugrid", "water level", 12),
    ("ugrid/ADCIRC/ADCIRC_BG_20190910_1t.nc", "Ugrid", "barotropic current", 1),
    ("tuflowfv/withMaxes/Cone_003.nc", "TUFLOWFV", "water depth", 15),
    ("sww/anuga-viewer/cairns.sww", "SWW", "stage", 50),
    ("3di/2d_16cells7steps/results_3di.nc", "3Di", "waterlevel", 6),
]


@pytest.mark.parametrize("relative, driver, name, step", RESULTS, ids=[r[0] for r in RESULTS])
def test_results_files_load_with_every_time_step(relative, driver, name, step):
    path = corpus_file(relative)
    source = Datasource(path)
    assert source.meshes and all(uri.startswith(f'{driver}:"') for uri in source.meshes)
    mesh = source.load()
    assert mesh.vertex_count > 0 and mesh.face_count > 0
    group = mesh.group(name)
    assert group.dataset_count == step + 1
    data = group.data(step)
    count = mesh.face_count if group.location == MDAL_DataLocation.DataOnFaces else mesh.vertex_count
    assert len(data) == count
    assert np.isfinite(data["U"]).any()
