"""PyMesh.save, deep_copy and the way groups reach a file and come back."""

import numpy as np
import pytest

import zorvane
from zorvane import Driver, MDAL_DataLocation
from group_fixtures import (
    STACK_LEVEL_COUNTS,
    STACK_LEVEL_VALUES,
    STACK_SCALARS,
    SQUARE_VERTICES,
    add_stacked_group,
    make_mesh,
    scalar_values,
    square,
    vector_values,
)  # noqa: F401


def ply_driver():
    return Driver("PLY")


# ---- save routes ----


def test_save_to_a_uri_sets_the_path(tmp_path, monkeypatch, square):
    monkeypatch.chdir(tmp_path)
    square.save('PLY:"out.ply"')
    assert (tmp_path / "out.ply").read_bytes().startswith(b"ply\n")
    assert square.uri == 'PLY:"out.ply"'


def test_save_to_a_plain_path_keeps_the_uri(tmp_path, monkeypatch, square):
    monkeypatch.chdir(tmp_path)
    square.save('PLY:"first.ply"')
    square.save("second.ply")
    assert (tmp_path / "second.ply").exists()
    assert square.uri == 'PLY:"first.ply"'


def test_save_with_a_driver_keeps_the_uri(tmp_path, square):
    target = tmp_path / "driven.ply"
    square.save(str(target), ply_driver())
    assert target.exists()
    assert square.uri == 'PLY:"None"'
    with pytest.raises(TypeError):
        square.save(drv=ply_driver())


@pytest.mark.parametrize("argument", [(), ("",), (None,)])
def test_save_without_a_target_writes_to_the_mesh_path(tmp_path, monkeypatch, square, argument):
    monkeypatch.chdir(tmp_path)
    square.save('PLY:"mesh.ply"')
    (tmp_path / "mesh.ply").unlink()
    square.save(*argument)
    assert (tmp_path / "mesh.ply").exists()


def test_uri_with_a_mesh_name_sets_the_name(tmp_path, monkeypatch, square):
    monkeypatch.chdir(tmp_path)
    square.save('PLY:"named.ply":first')
    assert (tmp_path / "named.ply").exists()
    assert square.uri == 'PLY:"named.ply":first'


def test_a_mesh_without_a_path_is_not_saved_to_a_file_named_none(tmp_path, monkeypatch, square):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError, match="^No valid place to save data$"):
        square.save()
    assert list(tmp_path.iterdir()) == []


def test_save_on_a_closed_mesh(tmp_path, square):
    square.__exit__(None, None, None)
    with pytest.raises(ValueError, match="^Err_IncompatibleMesh$"):
        square.save(str(tmp_path / "x.ply"), ply_driver())
    assert not (tmp_path / "x.ply").exists()


def test_save_refused_by_the_driver(tmp_path, square):
    unable = [d for d in zorvane.drivers() if not d.save_mesh_capability]
    if not unable:
        pytest.skip("every registered driver can save meshes")
    with pytest.raises(ValueError, match="^Err_MissingDriverCapability$"):
        square.save(str(tmp_path / "x.out"), unable[0])


@pytest.mark.parametrize(
    "args, message",
    [
        ((5,), r"^Argument 'uri' has incorrect type \(expected str, got int\)$"),
        (("x", "PLY"), r"^Argument 'drv' has incorrect type \(expected zorvane.libzorvanepython.Driver, got str\)$"),
        (("x", None, 3), r"^save\(\) takes at most 2 positional arguments \(3 given\)$"),
    ],
)
def test_save_argument_errors(square, args, message):
    with pytest.raises(TypeError, match=message):
        square.save(*args)


def test_embedded_nul_in_a_path_is_refused(tmp_path, square):
    with pytest.raises(ValueError):
        square.save(str(tmp_path / "a.ply") + "\0b", ply_driver())
    assert list(tmp_path.iterdir()) == []


# ---- every group kind through a PLY file ----


def build_mesh_with_every_group_kind():
    mesh = make_mesh()
    counts = {
        MDAL_DataLocation.DataOnVertices: mesh.vertex_count,
        MDAL_DataLocation.DataOnFaces: mesh.face_count,
        MDAL_DataLocation.DataOnEdges: mesh.edge_count,
    }
    expected = {}
    for location, count in counts.items():
        scalar = scalar_values([1.0 / 3.0 + i * 1e-9 for i in range(count)])
        vector = vector_values([(i * 0.1, -1e10 - i) for i in range(count)])
        mesh.add_group("scalar_%d" % location, location=location).add_data(scalar)
        mesh.add_group("vector_%d" % location, location=location, vector=True).add_data(vector)
        expected["scalar_%d" % location] = (location, True, scalar)
        expected["vector_%d" % location] = (location, False, vector)
    add_stacked_group(mesh)
    expected["layers"] = (MDAL_DataLocation.DataOnVolumes, True, scalar_values(STACK_SCALARS))
    return mesh, expected


def assert_reloaded(path, original, expected):
    reloaded = zorvane.PyMesh(str(path))
    for name in ("vertices", "faces", "edges"):
        np.testing.assert_array_equal(getattr(reloaded, name), getattr(original, name))
    names = [g.name for g in reloaded.groups]
    assert names[0] == "Bed Elevation"
    assert [z for z in reloaded.group("Bed Elevation").data(0)["U"]] == [v[2] for v in SQUARE_VERTICES]
    assert sorted(names[1:]) == sorted(expected)
    for name, (location, scalar, values) in expected.items():
        group = reloaded.group(name)
        assert (group.location, group.has_scalar) == (location, scalar), name
        np.testing.assert_array_equal(group.data(0), values)
    counts, levels, face_to_volume = reloaded.group("layers").volumetric(0)
    assert list(counts["value"]) == STACK_LEVEL_COUNTS
    assert list(levels["value"]) == STACK_LEVEL_VALUES
    assert list(face_to_volume["value"]) == [0, 2]
    return reloaded


def test_every_group_kind_survives_a_ply_file(tmp_path):
    mesh, expected = build_mesh_with_every_group_kind()
    path = tmp_path / "all.ply"
    mesh.save('PLY:"%s"' % path)
    assert_reloaded(path, mesh, expected)


def test_closing_a_group_writes_the_mesh_with_its_groups(tmp_path):
    mesh, expected = build_mesh_with_every_group_kind()
    path = tmp_path / "closed.ply"
    group = mesh.add_group("late", file=str(path))
    group.add_data(scalar_values([9.0, 8.0, 7.0, 6.0]))
    assert group.save() is None
    assert not group.edit_mode
    expected["late"] = (MDAL_DataLocation.DataOnVertices, True, scalar_values([9.0, 8.0, 7.0, 6.0]))
    assert_reloaded(path, mesh, expected)


def test_reloaded_groups_copy_into_a_new_mesh(tmp_path):
    mesh, expected = build_mesh_with_every_group_kind()
    path = tmp_path / "source.ply"
    mesh.save('PLY:"%s"' % path)
    source = zorvane.PyMesh(str(path))
    target = zorvane.PyMesh()
    target.deep_copy(source)
    target.data_copy(source)
    copy_path = tmp_path / "copy.ply"
    target.save(str(copy_path), ply_driver())
    assert_reloaded(copy_path, mesh, expected)


# ---- deep_copy ----


def test_deep_copy_copies_geometry_and_projection(square):
    square.projection = "EPSG:32633"
    target = zorvane.PyMesh()
    assert target.deep_copy(square) is None
    assert target == square
    assert target.projection == "EPSG:32633"
    assert target.group_count == 0


@pytest.mark.parametrize("other, error", [(None, AttributeError), ("mesh", TypeError)])
def test_deep_copy_argument(square, other, error):
    with pytest.raises(error):
        square.deep_copy(other)


def test_docstrings():
    assert zorvane.PyMesh.save.__doc__ == "PyMesh.save(self, unicode uri: str = None, Driver drv: Driver = None)"
    assert zorvane.PyMesh.deep_copy.__doc__ == "PyMesh.deep_copy(self, PyMesh other: PyMesh)"
    assert zorvane.DatasetGroup.save.__doc__ == "DatasetGroup.save(self)"
