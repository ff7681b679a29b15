"""The mesh URI (driver, quoted path, optional mesh name) and equality by geometry."""

import pytest

from conftest import SQUARE
from group_fixtures import make_mesh
from zorvane.libzorvanepython import PyMesh


def test_loaded_mesh_reads_its_uri_back(square_ply):
    assert PyMesh('PLY:"%s"' % square_ply).uri == 'PLY:"%s"' % square_ply


def test_a_plain_file_path_becomes_the_mesh_path(square_ply, tmp_path):
    mesh = PyMesh(square_ply)
    assert mesh.uri == 'PLY:"%s"' % square_ply
    mesh.save()  # saves where it came from, not to a file named None
    assert not (tmp_path / "None").exists()
    assert PyMesh(square_ply) == mesh


def test_new_mesh_has_no_path():
    assert PyMesh().uri == 'PLY:"None"'


def test_a_mesh_without_path_refuses_to_save(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError):
        PyMesh().save()
    assert not (tmp_path / "None").exists()


@pytest.mark.parametrize(
    "assigned, uri",
    [
        ('PLY:"b.ply"', 'PLY:"b.ply"'),
        ("X:b.ply", 'PLY:"b.ply"'),  # the driver part is never stored
        ('PLY:"b.ply":m', 'PLY:"b.ply":m'),
        ('PLY:"b.ply":m:extra:pieces', 'PLY:"b.ply":m'),
        ('PLY:""b.ply""', 'PLY:"b.ply"'),
        ("no colon here", 'PLY:"None"'),
    ],
)
def test_assigning_uri(assigned, uri):
    mesh = PyMesh()
    mesh.uri = assigned
    assert mesh.uri == uri


def test_mesh_name_is_kept_until_a_third_piece_replaces_it():
    mesh = PyMesh()
    mesh.uri = 'PLY:"a.ply":first'
    mesh.uri = 'PLY:"b.ply"'
    assert mesh.uri == 'PLY:"b.ply":first'
    mesh.uri = 'PLY:"c.ply":'
    assert mesh.uri == 'PLY:"c.ply"'  # an empty name adds no name part


def test_uri_assignment_errors():
    mesh = PyMesh()
    with pytest.raises(TypeError):
        mesh.uri = None
    with pytest.raises(TypeError):
        mesh.uri = 5
    assert mesh.uri == 'PLY:"None"'
    with pytest.raises(NotImplementedError, match="^__del__$"):
        del mesh.uri


def mesh_of(vertices, edges=()):
    return make_mesh(vertices, faces=(), edges=edges)


def test_equality_by_geometry(square_ply):
    loaded = PyMesh(square_ply)
    assert loaded == loaded and not (loaded != loaded)
    assert loaded == PyMesh(square_ply)
    one = mesh_of(SQUARE["vertices"], [(0, 1)])
    other = mesh_of(SQUARE["vertices"], [(1, 2)])
    assert one != other and not (one == other)
    assert mesh_of(SQUARE["vertices"]) != mesh_of(SQUARE["vertices"][:3])
    nan = mesh_of([(float("nan"), 0.0, 0.0)])
    assert nan != nan  # NumPy's array_equal: NaN differs from itself


def test_equality_with_other_objects():
    mesh = PyMesh()
    with pytest.raises(AttributeError):
        mesh == None  # noqa: E711
    with pytest.raises(TypeError):
        mesh < PyMesh()
    with pytest.raises(TypeError):
        hash(mesh)

    class Geometry:
        vertices = mesh.vertices
        faces = mesh.faces
        edges = mesh.edges

    assert mesh == Geometry()
