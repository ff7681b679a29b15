"""`zorvane convert`: mesh and groups through another driver and back, what cannot be written is
reported, and the progress bar shows on a terminal only."""

import os
import pty
import subprocess
import sys

import numpy as np
import pytest

import zorvane
from cli_support import (
    command_environment,
    groups_by_name,
    skip_under_sanitizers,
    write_results,
    write_strip_2dm,
    zorvane_command,
)


def _assert_same_groups(expected, actual):
    assert list(expected) == list(actual)
    for name, datasets in expected.items():
        assert len(actual[name]) == len(datasets), name
        for (time, values), (actual_time, actual_values) in zip(datasets, actual[name]):
            assert actual_time == time
            assert actual_values.dtype.names == values.dtype.names
            for field in values.dtype.names:
                np.testing.assert_allclose(actual_values[field], values[field], rtol=1e-6)


def _load(path, *results):
    mesh = zorvane.Datasource(str(path)).load()
    for file in results:
        mesh.load_datasets(str(file))
    return mesh


def test_2dm_with_dat_results_to_ply_and_back_keeps_every_group(tmp_path):
    strip = write_strip_2dm(tmp_path / "strip.2dm")
    depth = write_results(
        strip, tmp_path / "depth.dat", "depth", "ASCII_DAT", steps=3, reference_time="2024-05-01T06:00:00"
    )
    speed = write_results(strip, tmp_path / "speed.dat", "speed", "ASCII_DAT", steps=2, location=2, vector=True)
    original = _load(tmp_path / "strip.2dm", depth, speed)

    there = zorvane_command("convert", "strip.2dm", "strip.ply", "--datasets", depth, speed, cwd=tmp_path)
    assert there.returncode == 0, there.stderr
    assert there.stderr == ""
    # PLY keeps one time step per group, so the time series go to DAT files beside it.
    assert "group 'depth': 3 time steps in strip_depth.dat (ASCII_DAT)" in there.stdout
    assert "group 'speed': 2 time steps in strip_speed_els.dat (ASCII_DAT)" in there.stdout
    assert "group 'Bed Elevation': in strip.ply, from its geometry" in there.stdout
    ply = _load(tmp_path / "strip.ply", tmp_path / "strip_depth.dat", tmp_path / "strip_speed_els.dat")
    assert ply.driver_name == "PLY" and ply == original
    _assert_same_groups(groups_by_name(original), groups_by_name(ply))
    assert ply.group("depth").reference_time == "2024-05-01T06:00:00"

    back = zorvane_command(
        "convert", "strip.ply", "back.2dm", "--datasets", "strip_depth.dat", "strip_speed_els.dat", cwd=tmp_path
    )
    assert back.returncode == 0, back.stderr
    again = _load(tmp_path / "back.2dm", tmp_path / "back_depth.dat", tmp_path / "back_speed_els.dat")
    assert again.driver_name == "2DM" and again == original
    _assert_same_groups(groups_by_name(original), groups_by_name(again))


def test_single_step_groups_go_into_the_ply_file_and_groups_can_be_chosen(tmp_path, write_ply):
    source = write_ply("source.ply", [(0.0, 0.0, 1.0), (1.0, 0.0, 2.0), (1.0, 1.0, 3.0)], faces=[(0, 1, 2)])
    mesh = zorvane.Datasource(source).load()
    for name in ("keep", "drop"):
        group = mesh.add_group(name, file=source, driver="PLY", location=2)
        group.add_data(np.array([(5.0,)], dtype=[("U", "f8")]), 0.0)
        group.save()
    result = zorvane_command("convert", source, "out.ply", "--groups", "keep", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert "group 'keep': 1 time step in out.ply (PLY)" in result.stdout
    assert [group.name for group in _load(tmp_path / "out.ply").groups] == ["Bed Elevation", "keep"]


def test_groups_no_driver_can_write_are_reported_as_skipped(tmp_path, write_ply):
    # A mesh of faces and edges: a DAT file holds values on edges only for a mesh without faces.
    source = write_ply(
        "mixed.ply", [(0.0, 0.0, 1.0), (1.0, 0.0, 2.0), (1.0, 1.0, 3.0)], faces=[(0, 1, 2)], edges=[(0, 1)]
    )
    mesh = zorvane.Datasource(source).load()
    group = mesh.add_group("flow", file=source, driver="PLY", location=4)
    group.add_data(np.array([(2.5,)], dtype=[("U", "f8")]), 0.0)
    group.save()
    result = zorvane_command("convert", "mixed.ply", "mixed.2dm", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert "zorvane convert: skipped group 'flow': ASCII_DAT could not write it" in result.stderr
    quiet = zorvane_command("convert", "-q", "mixed.ply", "quiet.2dm", cwd=tmp_path)
    assert quiet.stdout == "" and "skipped group 'flow'" in quiet.stderr
    assert _load(tmp_path / "mixed.2dm").edge_count == 1


def _convert_with_stderr_on_a_terminal(tmp_path, *extra):
    skip_under_sanitizers()
    leader, follower = pty.openpty()
    try:
        process = subprocess.Popen(
            [sys.executable, "-m", "zorvane", "convert", "strip.2dm", "out.2dm", "--datasets", "depth.dat", *extra],
            cwd=tmp_path,
            env=command_environment(),
            stdout=subprocess.PIPE,
            stderr=follower,
            stdin=subprocess.DEVNULL,
        )
        os.close(follower)
        follower = None
        seen = b""
        while True:
            try:
                chunk = os.read(leader, 4096)
            except OSError:  # the terminal's other end closed: the process is done
                break
            if not chunk:
                break
            seen += chunk
        stdout, _ = process.communicate(timeout=120)
        return process.returncode, stdout.decode(), seen.decode(errors="replace")
    finally:
        os.close(leader)
        if follower is not None:
            os.close(follower)


def test_progress_bar_shows_on_a_terminal_and_not_in_a_pipe(tmp_path):
    pytest.importorskip("tqdm")
    strip = write_strip_2dm(tmp_path / "strip.2dm")
    write_results(strip, tmp_path / "depth.dat", "depth", "ASCII_DAT", steps=4)
    status, stdout, terminal = _convert_with_stderr_on_a_terminal(tmp_path)
    assert status == 0, terminal
    assert "depth:" in terminal and "/4 [" in terminal and "time step/s" in terminal
    assert "/4 [" not in stdout
    _, _, silenced = _convert_with_stderr_on_a_terminal(tmp_path, "--quiet")
    assert "/4 [" not in silenced
    piped = zorvane_command("convert", "strip.2dm", "piped.2dm", "--datasets", "depth.dat", cwd=tmp_path)
    assert piped.returncode == 0 and piped.stderr == ""
