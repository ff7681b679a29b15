"""PyMesh construction, context manager, release, and the scalar properties."""

import gc
import weakref

import numpy as np
import pytest

from conftest import SQUARE
from group_fixtures import VERTEX_DTYPE
from zorvane.libzorvanepython import Driver, PyMesh, drivers

GETTERS = [
    "vertex_count",
    "face_count",
    "edge_count",
    "largest_face",
    "group_count",
    "driver_name",
    "extent",
    "projection",
    "vertices",
    "faces",
    "edges",
]


def test_class_docstring_and_member_order():
    assert PyMesh.__doc__ == "Class that wraps an MDAL Mesh instance.\n    \n    \n    \n    "
    methods = [name for name, value in vars(PyMesh).items() if callable(value) and not name.startswith("__new")]
    expected = [
        "__enter__",
        "__exit__",
        "info",
        "group",
        "get_metadata",
        "add_metadata",
        "save",
        "add_group",
        "deep_copy",
        "data_copy",
        "__reduce__",
        "__setstate__",
    ]
    assert [name for name in methods if name in expected] == expected
    properties = [name for name, value in vars(PyMesh).items() if type(value).__name__ == "getset_descriptor"]
    assert properties == [
        "uri",
        "vertex_count",
        "face_count",
        "edge_count",
        "largest_face",
        "projection",
        "extent",
        "driver_name",
        "group_count",
        "vertices",
        "faces",
        "edges",
        "groups",
        "metadata",
    ]


def test_new_empty_mesh_for_the_ply_driver():
    mesh = PyMesh()
    assert mesh.driver_name == "PLY"
    assert (mesh.vertex_count, mesh.face_count, mesh.edge_count, mesh.group_count) == (0, 0, 0, 0)
    extent = mesh.extent
    assert isinstance(extent, tuple) and len(extent) == 4 and all(isinstance(v, float) for v in extent)


@pytest.mark.parametrize("make", [lambda name: PyMesh(Driver(name)), lambda name: PyMesh(name)])
def test_new_empty_mesh_for_a_given_driver(make):
    for driver in drivers():
        if driver.save_mesh_capability:
            assert make(driver.name).driver_name == driver.name


def test_loading_a_file(square_ply):
    mesh = PyMesh(square_ply)
    assert (mesh.vertex_count, mesh.face_count, mesh.edge_count, mesh.largest_face) == (4, 2, 1, 3)
    assert mesh.extent == (0.0, 1.0, 0.0, 1.0)
    assert mesh.projection == "EPSG:4326"
    assert mesh.driver_name == "PLY"


def test_loading_a_missing_file_raises_the_status_name(tmp_path):
    with pytest.raises(ValueError) as raised:
        PyMesh(str(tmp_path / "missing.ply"))
    assert str(raised.value) == "Err_FileNotFound"


def test_loading_a_malformed_file_raises_a_status(tmp_path):
    path = tmp_path / "bad.ply"
    path.write_text("ply\nformat ascii 1.0\nelement vertex 3\nproperty double x\nend_header\n1\n")
    with pytest.raises(ValueError) as raised:
        PyMesh(str(path))
    assert str(raised.value).startswith(("Err_", "Warn_"))


@pytest.mark.parametrize("argument", [42, None, 1.5, b"PLY", [1]])
def test_non_driver_arguments_fail_as_mesh_creation_errors(argument):
    with pytest.raises(ValueError, match="^Mesh Creation Error$") as raised:
        PyMesh(argument)
    assert isinstance(raised.value.__context__, TypeError)
    assert "Cannot convert" in str(raised.value.__context__)


def test_keyword_arguments_are_refused():
    with pytest.raises(TypeError, match=r"^__cinit__\(\) got an unexpected keyword argument 'driver'$"):
        PyMesh(driver=Driver("PLY"))


def test_context_manager_releases_the_mesh(square_ply):
    with PyMesh(square_ply) as mesh:
        assert mesh.vertex_count == 4
        vertices = mesh.vertices
    for name in GETTERS:
        assert getattr(mesh, name) is None, name
    mesh.vertices = np.zeros(2, dtype=VERTEX_DTYPE)  # does nothing
    mesh.projection = "EPSG:3857"  # does nothing
    assert mesh.vertices is None
    assert vertices["Z"].tolist() == [1.0, 2.0, 3.0, 4.0]  # arrays handed out stay usable
    assert mesh.__exit__(None, None, None) is False
    assert mesh.__exit__(None, None, None) is False


def test_exception_in_a_with_block_propagates():
    with pytest.raises(KeyError):
        with PyMesh():
            raise KeyError("x")


@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        ((None, None), {}, "__exit__() takes exactly 3 positional arguments (2 given)"),
        ((None, None, None, None), {}, "__exit__() takes exactly 3 positional arguments (4 given)"),
        (
            (None,),
            {"value": None, "traceback": None, "other": 1},
            "__exit__() got an unexpected keyword argument 'other'",
        ),
    ],
)
def test_exit_argument_errors(args, kwargs, message):
    with pytest.raises(TypeError) as raised:
        PyMesh().__exit__(*args, **kwargs)
    assert str(raised.value) == message


def test_exit_accepts_keywords():
    assert PyMesh().__exit__(type=None, value=None, traceback=None) is False


def test_released_mesh_members_never_reach_the_adapter(square_ply):
    mesh = PyMesh(square_ply)
    mesh.__exit__(None, None, None)
    assert mesh.metadata is None
    assert mesh.get_metadata("author") is None
    assert mesh.add_metadata("k", "v") is None
    mesh.metadata = {"k": "v"}
    assert mesh.uri == 'None:"%s"' % square_ply
    with pytest.raises(ValueError):
        mesh.save()


def test_projection_setter(square_ply):
    mesh = PyMesh(square_ply)
    mesh.projection = "EPSG:3857"
    assert mesh.projection == "EPSG:3857"
    with pytest.raises(TypeError, match=r"^Argument 'proj' has incorrect type \(expected str, got bytes\)$"):
        mesh.projection = b"EPSG:3857"
    with pytest.raises(TypeError):
        mesh.projection = None
    with pytest.raises(NotImplementedError, match="^__del__$"):
        del mesh.projection
    mesh.__exit__(None, None, None)
    with pytest.raises(TypeError, match="'proj'"):
        mesh.projection = b"x"  # the type test still applies to a released mesh


@pytest.mark.parametrize(
    "prop", ["vertex_count", "face_count", "edge_count", "largest_face", "group_count", "driver_name", "extent"]
)
def test_read_only_properties(prop):
    with pytest.raises(AttributeError):
        setattr(PyMesh(), prop, 1)


@pytest.mark.parametrize("prop", ["vertices", "faces", "edges", "uri", "metadata", "projection"])
def test_deleting_writable_properties(prop):
    with pytest.raises(NotImplementedError, match="^__del__$"):
        delattr(PyMesh(), prop)


def test_deallocation_closes_the_mesh_and_keeps_a_pending_exception(square_ply):
    mesh = PyMesh(square_ply)
    alive = weakref.ref(mesh.vertices)
    vertices = mesh.vertices
    del mesh
    gc.collect()
    assert alive() is vertices and vertices["X"].tolist() == [0.0, 1.0, 1.0, 0.0]
    try:
        mesh = PyMesh(square_ply)
        raise RuntimeError("pending")
    except RuntimeError as error:
        del mesh
        assert str(error) == "pending"


def test_subclass_cannot_skip_construction(square_ply):
    class Loaded(PyMesh):
        def __init__(self, *args):
            pass  # construction happened already

    assert Loaded(square_ply).vertex_count == len(SQUARE["vertices"])
