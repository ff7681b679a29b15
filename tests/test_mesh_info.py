"""PyMesh.info(): the seven-line summary."""

import pytest

from zorvane.libzorvanepython import PyMesh


def test_docstring():
    assert PyMesh.info.__doc__ == "PyMesh.info(self)"


def test_summary_of_an_empty_mesh(capsys):
    mesh = PyMesh()
    mesh.uri = 'PLY:"a.ply"'
    assert mesh.info() is None
    assert capsys.readouterr().out.splitlines() == [
        "Driver : PLY",
        "File : a.ply",
        "Mesh Name : None",
        "Is valid ? : True",
        "Metadata : {}",
        "CRS : ",
        "Groups : []",
    ]


def test_summary_of_a_loaded_mesh(square_ply, capsys):
    mesh = PyMesh(square_ply)
    mesh.uri = 'PLY:"%s":square' % square_ply
    mesh.info()
    lines = capsys.readouterr().out.splitlines()
    assert lines[:4] == ["Driver : PLY", "File : " + square_ply, "Mesh Name : square", "Is valid ? : True"]
    assert lines[4] == "Metadata : " + format(mesh.metadata)
    assert lines[5] == "CRS : EPSG:4326"
    assert lines[6] == "Groups : " + format([group.name for group in mesh.groups])


def test_summary_of_a_released_mesh_stops_at_the_groups(square_ply, capsys):
    mesh = PyMesh(square_ply)
    mesh.__exit__(None, None, None)
    with pytest.raises(TypeError):
        mesh.info()
    assert capsys.readouterr().out.splitlines() == [
        "Driver : None",
        "File : " + square_ply,
        "Mesh Name : None",
        "Is valid ? : False",
        "Metadata : None",
        "CRS : None",
    ]


def test_info_takes_no_arguments():
    with pytest.raises(TypeError):
        PyMesh().info(1)
