"""`zorvane drivers`, `zorvane info` and their JSON, the help of every subcommand, and the exit
statuses and messages of what goes wrong, all run as a user runs them."""

import json

import pytest

import zorvane
from cli_support import write_results, write_strip_2dm, zorvane_command
from zorvane.cli import main

INFO_KEYS = {
    "file",
    "meshes",
    "mesh",
    "driver",
    "vertex_count",
    "face_count",
    "edge_count",
    "largest_face",
    "extent",
    "crs",
    "metadata",
    "groups",
}
GROUP_KEYS = {"name", "location", "kind", "driver", "uri", "temporal", "times", "range", "units", "metadata"}
TIME_KEYS = {"count", "first_hours", "last_hours", "reference_time", "first", "last"}

TIN_TEXT = "TIN\nBEGT\nVERT 4\n0 0 1 0\n1 0 2 0\n1 1 3 0\n0 1 4 0\nTRI 2\n1 2 3\n1 3 4\nENDT\n"


@pytest.fixture
def strip(tmp_path):
    return write_strip_2dm(tmp_path / "strip.2dm")


def test_drivers_table_and_json_come_from_the_module(tmp_path):
    table = zorvane_command("drivers", cwd=tmp_path)
    listed = zorvane_command("drivers", "--json", cwd=tmp_path)
    assert table.returncode == listed.returncode == 0, table.stderr + listed.stderr
    rows = json.loads(listed.stdout)
    assert [row["name"] for row in rows] == [driver.name for driver in zorvane.drivers()]
    for driver, row in zip(zorvane.drivers(), rows):
        line = next(line for line in table.stdout.splitlines() if line.startswith(driver.name + " "))
        assert driver.long_name in line and driver.filters in line
        assert row["writes_meshes"] == driver.save_mesh_capability
        assert row["reads_meshes"] == driver.mesh_load_capability
    ply = next(row for row in rows if row["name"] == "PLY")
    assert ply["writes_datasets_on"] == ["vertices", "faces", "volumes", "edges"]


def _info(tmp_path, *args):
    result = zorvane_command("info", "--json", *args, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


def test_info_json_of_a_2dm_with_ascii_and_binary_dat_results(tmp_path, strip):
    ascii_dat = write_results(
        strip, tmp_path / "depth.dat", "depth", "ASCII_DAT", steps=3, reference_time="2024-05-01T06:00:00"
    )
    binary_dat = write_results(strip, tmp_path / "level.dat", "level", "BINARY_DAT", steps=2)
    speed = write_results(strip, tmp_path / "speed.dat", "speed", "ASCII_DAT", steps=2, location=2, vector=True)
    info = _info(tmp_path, tmp_path / "strip.2dm", ascii_dat, binary_dat, speed)
    assert set(info) == INFO_KEYS
    assert info["driver"] == {"name": "2DM", "long_name": "2DM Mesh File"}
    assert (info["vertex_count"], info["face_count"], info["edge_count"], info["largest_face"]) == (10, 8, 0, 3)
    assert info["extent"] == {"min_x": 0.0, "max_x": 4.0, "min_y": 0.0, "max_y": 1.0}
    groups = {group["name"]: group for group in info["groups"]}
    assert list(groups) == ["Bed Elevation", "depth", "level", "speed"]
    for group in groups.values():
        assert set(group) == GROUP_KEYS and set(group["times"]) == TIME_KEYS
    depth = groups["depth"]
    assert (depth["location"], depth["kind"], depth["driver"]) == ("vertices", "scalar", "ASCII_DAT")
    assert depth["times"] == {
        "count": 3,
        "first_hours": 0.0,
        "last_hours": 2.0,
        "reference_time": "2024-05-01T06:00:00",
        "first": "2024-05-01T06:00:00",
        "last": "2024-05-01T08:00:00",
    }
    assert depth["range"] == {"min": 0.0, "max": 6.5}
    assert groups["level"]["driver"] == "BINARY_DAT" and groups["level"]["times"]["count"] == 2
    assert (groups["speed"]["location"], groups["speed"]["kind"]) == ("faces", "vector")
    assert groups["Bed Elevation"]["range"] == {"min": 10.0, "max": 14.0}


def test_info_json_of_a_ply_and_an_xms_tin(tmp_path, square_ply):
    ply = _info(tmp_path, square_ply)
    assert ply["driver"]["name"] == "PLY" and ply["crs"] == "EPSG:4326"
    assert (ply["vertex_count"], ply["face_count"], ply["edge_count"]) == (4, 2, 1)
    assert ply["metadata"]["author"].strip() == "zorvane"
    (tmp_path / "square.tin").write_text(TIN_TEXT)
    tin = _info(tmp_path, "square.tin")
    assert tin["driver"]["name"] == "XMS_TIN" and tin["meshes"] == ['XMS_TIN:"square.tin"']
    assert (tin["vertex_count"], tin["face_count"], tin["crs"]) == (4, 2, None)
    assert [group["name"] for group in tin["groups"]] == ["Bed Elevation"]


def test_info_text_shows_the_same_facts(tmp_path, strip):
    results = write_results(
        strip, tmp_path / "depth.dat", "depth", "ASCII_DAT", steps=3, reference_time="2024-05-01T06:00:00"
    )
    result = zorvane_command("info", "strip.2dm", results, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    text = result.stdout
    for expected in (
        "Driver:    2DM (2DM Mesh File)",
        "Vertices:  10",
        "Faces:     8 (up to 3 vertices each)",
        "Extent:    x 0 .. 4, y 0 .. 1",
        "CRS:       -",
        "Groups:    2",
        "  depth",
        "scalar on vertices, 3 time steps, 0 h to 2 h (2024-05-01T06:00:00 to 2024-05-01T08:00:00)",
        "range 0 .. 6.5",
    ):
        assert expected in text, (expected, text)


def test_info_picks_a_mesh_by_name_and_reports_names_it_lacks(tmp_path, strip):
    picked = zorvane_command("info", "--mesh", "nonesuch", "strip.2dm", cwd=tmp_path)
    assert picked.returncode == 1
    assert "strip.2dm: Err_IncompatibleMesh (no mesh named 'nonesuch'" in picked.stderr


@pytest.mark.parametrize("command", ["drivers", "info", "convert", "plot"])
def test_every_subcommand_has_help(tmp_path, command):
    result = zorvane_command(command, "--help", cwd=tmp_path)
    assert result.returncode == 0 and result.stdout.startswith("usage: zorvane " + command)


def test_python_m_zorvane_and_the_entry_point_are_one_command(tmp_path):
    tomllib = pytest.importorskip("tomllib")
    from pathlib import Path

    project = tomllib.loads((Path(__file__).resolve().parents[1] / "pyproject.toml").read_text())
    assert project["project"]["scripts"]["zorvane"] == "zorvane.cli:main"
    assert main(["drivers", "--json"]) == 0
    bare = zorvane_command(cwd=tmp_path)
    assert bare.returncode == 2 and "usage: zorvane" in bare.stderr


@pytest.mark.parametrize(
    "args, status, message",
    [
        (["info", "missing.2dm"], 1, "zorvane info: missing.2dm: Err_FileNotFound (no such file)"),
        (["info", "."], 1, "zorvane info: .: Err_FileNotFound (not a file)"),
        (["info", "junk.2dm"], 1, "zorvane info: junk.2dm: Err_UnknownFormat (no driver reads this file)"),
        (["info", "junk.xyz"], 1, "zorvane info: junk.xyz: Err_UnknownFormat (no driver reads this file)"),
        (["info", "strip.2dm", "missing.dat"], 1, "zorvane info: missing.dat: Err_FileNotFound"),
        (
            ["info", "strip.2dm", "other.dat"],
            1,
            "zorvane info: other.dat: Err_IncompatibleMesh (Driver: ASCII_DAT: ",
        ),
        (["info", "--bogus", "strip.2dm"], 2, "unrecognized arguments: --bogus"),
        (["info"], 2, "the following arguments are required: FILE"),
        (["convert", "strip.2dm", "out.xyz"], 2, "no driver writes '.xyz' files; name one with --driver"),
        (["convert", "strip.2dm", "out.ply", "--driver", "NOPE"], 2, "no driver named 'NOPE'"),
        (["convert", "strip.2dm", "out.dat", "--driver", "ASCII_DAT"], 2, "driver ASCII_DAT cannot write meshes"),
        (
            ["convert", "strip.2dm", "out.ply", "--groups", "nonesuch"],
            1,
            "strip.2dm: Err_IncompatibleDatasetGroup (no group named 'nonesuch'; groups: 'Bed Elevation')",
        ),
        (["convert", "strip.2dm", "no/such/folder/out.ply"], 1, "no/such/folder/out.ply: Err_FailToWriteToDisk"),
        (["convert", "strip.2dm", "./strip.2dm"], 2, "OUT is strip.2dm, which the conversion reads"),
        (["convert", "missing.2dm", "out.ply"], 1, "zorvane convert: missing.2dm: Err_FileNotFound"),
        (["plot", "strip.2dm"], 2, "the following arguments are required: --group"),
        (["plot", "strip.2dm", "--group", "nonesuch", "-o", "x.png"], 1, "no group named 'nonesuch'"),
        (
            ["plot", "strip.2dm", "--group", "Bed Elevation", "--index", "5", "-o", "x.png"],
            2,
            "--index 5: group 'Bed Elevation' has 1 time step (0 to 0)",
        ),
        (["plot", "strip.2dm", "--group", "Bed Elevation", "--index", "0", "--time", "1"], 2, "not allowed with"),
        (["plot", "strip.2dm", "--group", "Bed Elevation"], 2, "no window can open here (matplotlib backend agg)"),
        (
            ["plot", "strip.2dm", "--group", "Bed Elevation", "-o", "no/such/folder/x.png"],
            1,
            "no/such/folder/x.png: Err_FailToWriteToDisk",
        ),
    ],
)
def test_failures_exit_with_the_status_and_name_the_file(tmp_path, monkeypatch, capsys, strip, args, status, message):
    if args[0] == "plot" and "--group" in args:
        pytest.importorskip("matplotlib")
    (tmp_path / "junk.2dm").write_text("not a mesh\n")
    (tmp_path / "junk.xyz").write_text("not a mesh\n")
    other = write_strip_2dm(tmp_path / "other.2dm", columns=3)
    write_results(other, tmp_path / "other.dat", "depth", "ASCII_DAT", steps=1)
    # In this process, as the entry point runs it: main's result, or argparse's SystemExit, is
    # the exit status (a process per case would cost a second each; the cases below run one).
    monkeypatch.chdir(tmp_path)
    monkeypatch.setenv("MPLBACKEND", "Agg")
    try:
        returned = main(args)
    except SystemExit as exit:
        returned = exit.code
    stderr = capsys.readouterr().err
    assert returned == status, stderr
    assert message in stderr


@pytest.mark.parametrize(
    "args, status, message",
    [
        (["info", "missing.2dm"], 1, "zorvane info: missing.2dm: Err_FileNotFound (no such file)\n"),
        (["convert", "strip.2dm", "out.ply", "--driver", "NOPE"], 2, "zorvane convert: error: no driver named 'NOPE'"),
        (["info", "--bogus", "strip.2dm"], 2, "zorvane: error: unrecognized arguments: --bogus"),
    ],
)
def test_a_failing_command_exits_with_its_status(tmp_path, strip, args, status, message):
    result = zorvane_command(*args, cwd=tmp_path)
    assert result.returncode == status and result.stdout == ""
    assert message in result.stderr
    assert "Traceback" not in result.stderr
