"""Gridded forcing and H2i model output through the module: netCDF rasters (written here with the
netCDF4 package), GRIB wind fields and an H2i project from the shared corpus."""

import math
import os
import pathlib

import numpy as np
import pytest

from zorvane import Datasource, MDAL_DataLocation, PyMesh

CORPUS = pathlib.Path(os.environ.get("ZORVANE_SHARED_DIR", pathlib.Path(__file__).resolve().parents[2] / "shared"))
CORPUS_DATA = CORPUS / "corpus" / "data"


def corpus_file(relative):
    path = CORPUS_DATA / relative
    if not path.exists():
        pytest.skip(f"the shared corpus is not here ({path} is missing)")
    return str(path)


LONGITUDES = [10.0, 10.5, 11.0, 11.5]
LATITUDES = [50.0, 50.5, 51.0]  # south to north, as CF files usually store them
FILL = -999.0


@pytest.fixture
def forcing_nc(tmp_path):
    """Two hours of currents (eastward/northward) and a temperature at 5 m depth on a 4 x 3 grid.
    Value at time t, row j (latitude index), column i = 100 t + 10 j + i; the temperature has a
    fill value at t = 0, j = 0, i = 0 and is stored as scaled shorts."""
    netCDF4 = pytest.importorskip("netCDF4")
    path = tmp_path / "forcing.nc"
    with netCDF4.Dataset(path, "w") as nc:
        nc.createDimension("time", 2)
        nc.createDimension("depth", 1)
        nc.createDimension("lat", len(LATITUDES))
        nc.createDimension("lon", len(LONGITUDES))
        time = nc.createVariable("time", "f8", ("time",))
        time.units = "hours since 2020-06-01 00:00:00"
        time.calendar = "gregorian"
        time[:] = [0, 6]
        depth = nc.createVariable("depth", "f4", ("depth",))
        depth.units = "m"
        depth[:] = [5]
        lat = nc.createVariable("lat", "f8", ("lat",))
        lat.units = "degrees_north"
        lat.standard_name = "latitude"
        lat[:] = LATITUDES
        lon = nc.createVariable("lon", "f8", ("lon",))
        lon.units = "degrees_east"
        lon.standard_name = "longitude"
        lon[:] = LONGITUDES
        values = np.array([[[100 * t + 10 * j + i for i in range(4)] for j in range(3)] for t in range(2)], "f8")
        for name, long_name, sign in (("uo", "Eastward current", 1), ("vo", "Northward current", -1)):
            variable = nc.createVariable(name, "f4", ("time", "lat", "lon"))
            variable.long_name = long_name
            variable[:] = sign * values
        temperature = nc.createVariable("thetao", "i2", ("time", "depth", "lat", "lon"), fill_value=-32767)
        temperature.long_name = "Temperature"
        temperature.scale_factor = 0.5
        temperature.add_offset = 10.0
        masked = np.ma.masked_array(values[:, None, :, :], mask=np.zeros_like(values[:, None, :, :], bool))
        masked.mask[0, 0, 0, 0] = True
        temperature[:] = masked  # packed into shorts by netCDF4 through scale_factor and add_offset
    return str(path)


def expected_grid_values(mesh, step, scale=1.0):
    """100 t + 10 j + i at each vertex, j and i found from the vertex's own coordinates."""
    vertices = mesh.vertices
    j = np.searchsorted(LATITUDES, vertices["Y"])
    i = np.searchsorted(LONGITUDES, vertices["X"])
    return scale * (100.0 * step + 10 * j + i)


def test_a_netcdf_raster_gives_groups_by_variable_with_times_vectors_and_no_data(forcing_nc):
    source = Datasource(forcing_nc)
    assert source.meshes == [f'NETCDF:"{forcing_nc}"']
    mesh = source.load()
    assert mesh.driver_name == "NETCDF"
    assert (mesh.vertex_count, mesh.face_count) == (12, 6)
    assert sorted(set(mesh.vertices["X"])) == LONGITUDES
    assert sorted(set(mesh.vertices["Y"])) == LATITUDES
    np.testing.assert_array_equal(mesh.faces["Vertices"], [4] * 6)

    groups = {group.name: group for group in mesh.groups}
    # Eastward/northward make one vector; the depth dimension names its value; sorted by name.
    assert list(groups) == ["Temperature_depth:5", "current"]
    current = groups["current"]
    assert not current.has_scalar
    assert current.location == MDAL_DataLocation.DataOnVertices
    assert current.dataset_count == 2
    assert current.reference_time == "2020-06-01T00:00:00"
    assert current.dataset_time(1) == pytest.approx(6.0)
    step = current.data(1)
    np.testing.assert_array_equal(step["U"], expected_grid_values(mesh, 1))
    np.testing.assert_array_equal(step["V"], -expected_grid_values(mesh, 1))

    temperature = groups["Temperature_depth:5"]
    assert temperature.has_scalar
    first = temperature.data(0)["U"]
    expected = expected_grid_values(mesh, 0)
    filled = expected == 0  # t = 0, j = 0, i = 0 was written as the fill value
    assert filled.sum() == 1
    assert np.isnan(first[filled]).all()
    # Stored as shorts with scale 0.5 and offset 10: the module gives the physical values back.
    np.testing.assert_allclose(first[~filled], expected[~filled], atol=0.5)
    low, high = temperature.minmax
    assert low == pytest.approx(1, abs=0.5) and high == pytest.approx(123, abs=0.5)


def test_a_netcdf_file_without_gridded_variables_is_refused(tmp_path):
    netCDF4 = pytest.importorskip("netCDF4")
    path = tmp_path / "series.nc"
    with netCDF4.Dataset(path, "w") as nc:
        nc.createDimension("time", 3)
        nc.createVariable("discharge", "f8", ("time",))[:] = [1, 2, 3]
    with pytest.raises(ValueError, match="Err_UnknownFormat"):
        PyMesh(f'NETCDF:"{path}"')


def test_grib_wind_vectors_at_a_time_step():
    path = corpus_file("grib/Madagascar.wind.7days.grb")
    mesh = Datasource(path).load()
    assert mesh.driver_name == "GRIB"
    assert (mesh.vertex_count, mesh.face_count) == (33 * 51, 32 * 50)
    assert "Coordinate System imported from GRIB file" in mesh.projection
    (wind,) = mesh.groups
    assert wind.name == "wind [m/s]"
    assert not wind.has_scalar
    assert wind.dataset_count == 27
    assert wind.reference_time == "2016-03-01T06:00:00"
    assert [wind.dataset_time(i) for i in range(3)] == pytest.approx([6, 12, 18])
    values = wind.data(3)
    assert values.dtype.names == ("U", "V")
    assert len(values) == mesh.vertex_count
    speed = np.hypot(values["U"], values["V"])
    # GRIB no-data (land here) is NaN in both components at once.
    np.testing.assert_array_equal(np.isnan(values["U"]), np.isnan(values["V"]))
    assert 0 < np.isnan(speed).sum() < len(speed)
    low, high = wind.minmax
    assert low <= np.nanmin(speed) and np.nanmax(speed) <= high
    # Each step is its own field: the next one differs.
    assert not np.array_equal(values["U"], wind.data(4)["U"])


def test_an_h2i_project_gives_its_polygons_and_face_results():
    path = corpus_file("h2i/de_tol_small/case1/metadata.json")
    source = Datasource(path)
    assert source.meshes == [f'H2I:"{path}":de tol small']
    mesh = source.load()
    assert (mesh.vertex_count, mesh.face_count) == (1321, 1141)
    assert mesh.projection == "epsg:28992"
    faces = mesh.faces
    assert faces.dtype.names[:2] == ("Vertices", "V0") and "V7" in faces.dtype.names
    assert set(faces["Vertices"]) <= set(range(3, 9))
    assert faces["V0"].max() < mesh.vertex_count

    groups = {group.name: group for group in mesh.groups}
    assert list(groups) == ["thin water depth", "volume", "water level"]
    level = groups["water level"]
    assert level.location == MDAL_DataLocation.DataOnFaces
    assert level.metadata == {b"name": b"water level", b"units": b"m+datum", b"type": b"level"}
    assert level.dataset_count == 301
    assert level.reference_time == "2001-01-01T00:00:00"
    assert level.dataset_time(1) == pytest.approx(4 / 3600)
    values = level.data(300)["U"]
    assert len(values) == mesh.face_count
    low, high = level.minmax
    assert math.isfinite(low) and low <= values.min() and values.max() <= high
