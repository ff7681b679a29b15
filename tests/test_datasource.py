"""Datasource: driver choice, mesh listing, loading, new meshes and equality."""

import pathlib

import pytest

from conftest import SQUARE
from zorvane.libzorvanepython import Datasource, PyMesh, drivers


def test_docstrings():
    assert Datasource.__doc__ == (
        "Wrapper for a Source of MDAL data - e.g. a file.\n    \n    Init: Datasource(uri: str | PosixPath)\n    "
    )
    assert Datasource.meshes.__doc__ == "Returns a list of mesh uris"
    assert Datasource.mesh_name_string.__doc__ == "Datasource.mesh_name_string(self)"
    assert Datasource.load.__doc__.startswith("Datasource.load(self, arg: Union(int, str) = 0) -> PyMesh\n")
    assert Datasource.add_mesh.__doc__.startswith("Datasource.add_mesh(self, unicode name: str = None)\n")


def test_existing_file_takes_the_driver_of_its_first_mesh(square_ply):
    source = Datasource(square_ply)
    assert source.meshes == ['PLY:"%s"' % square_ply]
    assert source.mesh_name_string() == 'PLY:"%s"' % square_ply
    mesh = source.load()
    assert mesh.vertex_count == 4 and mesh.uri == 'PLY:"%s"' % square_ply


def first_driver_for(suffix):
    return next(d.name for d in drivers() if suffix in d.filters)


@pytest.mark.parametrize("suffix", [".2dm", ".ply"])
def test_new_file_takes_the_first_driver_whose_filters_hold_its_suffix(tmp_path, suffix):
    source = Datasource(str(tmp_path / ("new" + suffix)))
    assert source.add_mesh().driver_name == first_driver_for(suffix)


def test_no_matching_driver(tmp_path):
    with pytest.raises(ValueError, match="^Cannot Create Mesh$"):
        Datasource(str(tmp_path / "new.nosuchsuffix"))


def test_empty_suffix_takes_the_first_driver(tmp_path):
    for path in [tmp_path, tmp_path / "no_extension"]:
        assert Datasource(str(path)).add_mesh().driver_name == drivers()[0].name


def test_path_object_and_its_text_agree(square_ply):
    as_path = Datasource(pathlib.Path(square_ply))
    as_text = Datasource(square_ply)
    assert as_path == as_text
    assert as_path.meshes == as_text.meshes


def test_driver_name_argument(tmp_path, square_ply):
    assert Datasource(square_ply, "").meshes == Datasource(square_ply).meshes
    kept = Datasource(str(tmp_path / "x.ply"), driver_name="NoSuchDriver")
    with pytest.raises(ValueError, match="^Err_FileNotFound$"):
        kept.add_mesh()  # the unknown name is kept, and PyMesh then loads it as a file name


@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        ((), {}, "__cinit__() takes at least 1 positional argument (0 given)"),
        (("a", None, 3), {}, "__cinit__() takes at most 2 positional arguments (3 given)"),
        (("a",), {"other": 1}, "__cinit__() got an unexpected keyword argument 'other'"),
        (("a",), {"uri": "b"}, "__cinit__() got multiple values for keyword argument 'uri'"),
        (("a.ply",), {"driver_name": b"PLY"}, "Argument 'driver_name' has incorrect type (expected str, got bytes)"),
    ],
)
def test_construction_argument_errors(args, kwargs, message):
    with pytest.raises(TypeError) as raised:
        Datasource(*args, **kwargs)
    assert str(raised.value) == message


def test_path_errors_propagate():
    with pytest.raises(TypeError):
        Datasource(3.5)


def test_meshes_of_a_missing_file_and_of_a_failing_listing(tmp_path):
    source = Datasource(str(tmp_path / "missing.ply"))
    assert source.meshes == [""]

    class Broken(Datasource):
        def mesh_name_string(self):
            raise KeyboardInterrupt  # any failure at all gives an empty listing

    assert Broken(str(tmp_path / "missing.ply")).meshes == []


def test_load_by_index_and_uri(square_ply):
    source = Datasource(square_ply)
    assert source.load(0) == source.load(-1)
    assert source.load(arg=source.meshes[0]).vertex_count == 4
    with pytest.raises(IndexError):
        source.load(len(source.meshes))
    with pytest.raises(TypeError):
        source.load(0, 1)
    with pytest.raises(TypeError, match="unexpected keyword argument 'index'"):
        source.load(index=0)


def test_load_passes_a_bool_to_the_mesh_constructor(square_ply):
    with pytest.raises(ValueError, match="Mesh Creation Error"):
        Datasource(square_ply).load(True)


def test_add_mesh_uri(tmp_path):
    path = str(tmp_path / "out.ply")
    source = Datasource(path)
    assert source.add_mesh().uri == 'PLY:"%s"' % path
    assert source.add_mesh("m").uri == 'PLY:"%s":m' % path
    assert source.add_mesh("").uri == 'PLY:"%s"' % path
    assert source.add_mesh(name=None).uri == 'PLY:"%s"' % path
    with pytest.raises(TypeError, match="Argument 'name' has incorrect type \\(expected str, got int\\)"):
        source.add_mesh(5)
    assert source.meshes == [""]  # nothing is written until the mesh is saved


def test_add_mesh_then_save_makes_the_mesh_loadable(tmp_path):
    import numpy as np

    path = str(tmp_path / "built.ply")
    source = Datasource(path)
    mesh = source.add_mesh()
    mesh.vertices = np.array(SQUARE["vertices"], dtype=[("X", "f8"), ("Y", "f8"), ("Z", "f8")])
    mesh.save()
    assert Datasource(path).meshes == ['PLY:"%s"' % path]
    assert Datasource(path).load().vertex_count == 4


def test_equality_compares_uri_text(square_ply, tmp_path):
    assert Datasource(square_ply) == Datasource(square_ply)
    assert Datasource(str(tmp_path / "a.ply")) != Datasource("./" + str(tmp_path / "a.ply"))
    mesh = PyMesh(square_ply)
    assert (Datasource('PLY:"%s"' % square_ply, "PLY") == mesh) is True  # compared with the mesh's `uri`
    with pytest.raises(AttributeError):
        Datasource(square_ply) == 5
    with pytest.raises(TypeError):
        Datasource(square_ply) < Datasource(square_ply)
    with pytest.raises(TypeError):
        hash(Datasource(square_ply))


def test_pickling_is_refused(square_ply):
    import pickle

    with pytest.raises(TypeError, match="no default __reduce__ due to non-trivial __cinit__"):
        pickle.dumps(Datasource(square_ply))
