"""zorvane.plot and `zorvane plot`: pictures of groups on vertices, faces and edges, scalar and
vector, and the message that names the extra when matplotlib is missing."""

import numpy as np
import pytest

import zorvane
from cli_support import skip_under_sanitizers, write_results, write_strip_2dm, zorvane_command

matplotlib = pytest.importorskip("matplotlib")
matplotlib.use("Agg")
import matplotlib.pyplot as pyplot  # noqa: E402
from matplotlib.quiver import Quiver  # noqa: E402

from zorvane.plotting import axis_labels  # noqa: E402


@pytest.fixture
def strip(tmp_path):
    mesh = write_strip_2dm(tmp_path / "strip.2dm")
    write_results(mesh, tmp_path / "depth.dat", "depth", "ASCII_DAT", steps=3, reference_time="2024-05-01T06:00:00")
    write_results(mesh, tmp_path / "speed.dat", "speed", "ASCII_DAT", steps=2, location=2, vector=True)
    loaded = zorvane.Datasource(str(tmp_path / "strip.2dm")).load()
    loaded.load_datasets(str(tmp_path / "depth.dat"))
    loaded.load_datasets(str(tmp_path / "speed_els.dat"))
    yield loaded
    pyplot.close("all")


def test_values_on_vertices_are_shaded_with_units_time_and_labels(strip):
    artist = zorvane.plot(strip, "depth", 2)
    ax = artist.axes
    np.testing.assert_allclose(artist.get_array(), strip.group("depth").data(2)["U"])
    assert ax.get_title() == "depth at 2 h (2024-05-01 08:00:00)"
    assert (ax.get_xlabel(), ax.get_ylabel()) == ("x", "y")
    assert len(ax.figure.axes) == 2  # the map and its colour bar


def test_vectors_on_faces_show_their_magnitude_with_arrows(strip):
    figure, ax = pyplot.subplots()
    group = strip.group("speed")
    artist = zorvane.plot(strip, group, 1, ax=ax, cmap="magma")
    values = group.data(1)
    np.testing.assert_allclose(artist.get_array(), np.hypot(values["U"], values["V"]))
    assert artist.get_cmap().name == "magma"
    assert any(isinstance(child, Quiver) for child in ax.get_children())
    assert figure.axes[1].get_ylabel() == "speed (magnitude)"


def test_values_on_edges_colour_the_edges(write_ply):
    mesh = zorvane.Datasource(
        write_ply("line.ply", [(0.0, 0.0, 1.0), (1.0, 0.0, 2.0), (2.0, 1.0, 3.0)], edges=[(0, 1), (1, 2)])
    ).load()
    artist = zorvane.plot(mesh, "Bed Elevation")
    np.testing.assert_allclose(artist.get_array(), [1.5, 2.5])
    pyplot.close("all")


def test_a_group_the_mesh_lacks_or_a_step_it_lacks_is_refused(strip):
    with pytest.raises(ValueError, match="no group 'nonesuch'"):
        zorvane.plot(strip, "nonesuch")
    with pytest.raises(IndexError, match="dataset index 3 out of range: the group has 3"):
        zorvane.plot(strip, "depth", 3)


@pytest.mark.parametrize(
    "projection, labels",
    [
        ("", ("x", "y")),
        ("EPSG:4326", ("longitude (°)", "latitude (°)")),
        ("EPSG:32633", ("easting (m)", "northing (m)")),
        ('PROJCS["x",GEOGCS["g",UNIT["degree",0.01745]],UNIT["metre",1]]', ("easting (m)", "northing (m)")),
        (
            'PROJCS["x",GEOGCS["g",UNIT["degree",0.01745]],UNIT["US survey foot",0.3048]]',
            ("easting (ft)", "northing (ft)"),
        ),
        ("+proj=longlat +datum=WGS84", ("longitude (°)", "latitude (°)")),
    ],
)
def test_axes_are_labelled_in_the_crs_units(projection, labels):
    assert axis_labels(projection) == labels


def test_the_command_writes_a_picture_that_is_not_blank(tmp_path, strip):
    result = zorvane_command(
        "plot", "strip.2dm", "depth.dat", "--group", "depth", "--time", "1.2", "-o", "depth.png", cwd=tmp_path
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout == "wrote depth.png: depth at step 1\n"
    pixels = matplotlib.image.imread(str(tmp_path / "depth.png"))
    colours = np.unique(pixels.reshape(-1, pixels.shape[-1]), axis=0)
    assert pixels.shape[0] > 100 and len(colours) > 50


def test_without_matplotlib_the_message_names_the_extra(run_python, tmp_path):
    skip_under_sanitizers()
    write_strip_2dm(tmp_path / "strip.2dm")
    result = run_python("""
        import sys
        sys.modules["matplotlib"] = None  # as if it were not installed
        import zorvane
        mesh = zorvane.Datasource("strip.2dm").load()
        try:
            zorvane.plot(mesh, 0)
        except ImportError as error:
            print(error)
    """)
    assert result.returncode == 0, result.stderr
    assert "pip install 'zorvane[plot]'" in result.stdout


def test_missing_values_leave_holes_and_no_mark_on_the_colour_range(tmp_path):
    mesh = write_strip_2dm(tmp_path / "holes.2dm", columns=3)
    group = mesh.add_group("level", file=str(tmp_path / "holes.dat"), driver="ASCII_DAT")
    values = np.array([(np.nan,), (1.0,), (2.0,), (3.0,), (4.0,), (5.0,)], dtype=[("U", "f8")])
    group.add_data(values, 0.0)
    artist = zorvane.plot(mesh, group, figsize=(4, 3))
    assert (artist.norm.vmin, artist.norm.vmax) == (1.0, 5.0)
    assert artist.get_array().shape == (6,)
    assert artist.axes.figure.get_size_inches().tolist() == [4.0, 3.0]
    pyplot.close("all")
