"""Geometry arrays: export in blocks into cached structured arrays, import by field position, and
refusal of arrays whose rows cannot be read safely."""

import numpy as np
import pytest

from conftest import SQUARE
from group_fixtures import EDGE_DTYPE, VERTEX_DTYPE, edge_array, face_array, make_mesh, vertex_array
from zorvane.libzorvanepython import Datasource, PyMesh


@pytest.fixture
def exported(tmp_path):
    """exported(mesh) -> the arrays MDAL's iterators give for `mesh` after a save and a reload, so
    that no cached array stands in for them."""
    counter = iter(range(1_000_000))

    def export(mesh):
        path = str(tmp_path / ("exported%d.ply" % next(counter)))
        mesh.save(path)
        loaded = PyMesh(path)
        return {"vertices": loaded.vertices, "faces": loaded.faces, "edges": loaded.edges}

    return export


# ---- export ------------------------------------------------------------------------------


def test_exported_arrays_of_a_loaded_mesh(square_ply):
    mesh = PyMesh(square_ply)
    vertices, faces, edges = mesh.vertices, mesh.faces, mesh.edges
    assert vertices.dtype == np.dtype(VERTEX_DTYPE) and vertices.dtype.itemsize == 24
    assert vertices.tolist() == SQUARE["vertices"]
    assert faces.dtype.names == ("Vertices", "V0", "V1", "V2") and faces.dtype.itemsize == 16
    assert faces.tolist() == [(3, 0, 1, 2), (3, 0, 2, 3)]
    assert edges.dtype == np.dtype(EDGE_DTYPE) and edges.tolist() == [(0, 1)]
    for array in (vertices, faces, edges):
        assert array.ndim == 1 and array.flags.c_contiguous and array.flags.owndata and array.flags.writeable


def test_empty_mesh_gives_empty_arrays_with_full_types():
    mesh = PyMesh()
    assert mesh.vertices.shape == (0,) and mesh.vertices.dtype.names == ("X", "Y", "Z")
    assert mesh.faces.shape == (0,) and mesh.faces.dtype.names == ("Vertices",)
    assert mesh.edges.shape == (0,) and mesh.edges.dtype.names == ("START", "END")


def test_mixed_faces_run_to_the_largest_face(write_ply):
    path = write_ply(
        "mixed.ply", [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (2, 0, 0)], faces=[(0, 1, 2, 3), (1, 4, 2)]
    )
    faces = PyMesh(path).faces
    assert faces.dtype.names == ("Vertices", "V0", "V1", "V2", "V3")
    assert faces["Vertices"].tolist() == [4, 3]
    assert faces[1].tolist()[:4] == (3, 1, 4, 2)
    assert faces[1]["V3"] == 0  # a slot past the face's size is zero


@pytest.mark.parametrize("count", [1023, 1024, 1025, 2500])
def test_blocks_follow_each_other_without_gaps(count, exported):
    points = [(float(i), float(i % 7), float(-i)) for i in range(count)]
    triangles = [(i, i + 1, i + 2) for i in range(count - 2)]
    edges = [(i, i + 1) for i in range(count - 1)]
    arrays = exported(make_mesh(points, triangles, edges))
    assert arrays["vertices"].tolist() == points
    assert arrays["faces"].tolist() == [(3,) + t for t in triangles]
    assert arrays["edges"].tolist() == edges


def test_a_second_read_is_the_same_object_and_sees_changes(square_ply):
    mesh = PyMesh(square_ply)
    first = mesh.vertices
    assert mesh.vertices is first
    first["Z"][0] = 99.0
    assert mesh.vertices["Z"][0] == 99.0
    assert PyMesh(square_ply).vertices["Z"][0] == 1.0  # never reaches MDAL
    assert mesh.faces is mesh.faces and mesh.edges is mesh.edges


def test_edges_of_a_mesh_without_edges_are_empty(write_ply):
    mesh = PyMesh(write_ply("faces_only.ply", SQUARE["vertices"], faces=SQUARE["faces"]))
    assert mesh.face_count == 2 and len(mesh.edges) == 0


# ---- import ------------------------------------------------------------------------------


def test_exported_arrays_import_into_a_new_mesh_unchanged(square_ply):
    source = PyMesh(square_ply)
    target = PyMesh()
    target.vertices, target.faces, target.edges = source.vertices, source.faces, source.edges
    assert (target.vertex_count, target.face_count, target.edge_count) == (4, 2, 1)
    assert target == source
    assert target.vertices is source.vertices  # the assigned array becomes the cached one


def test_round_trip_through_a_saved_file(tmp_path):
    mesh = PyMesh()
    mesh.vertices = vertex_array(SQUARE["vertices"])
    mesh.faces = face_array(SQUARE["faces"])
    mesh.edges = edge_array(SQUARE["edges"])
    path = str(tmp_path / "round.ply")
    mesh.save(path)
    loaded = Datasource(path).load()
    assert loaded == mesh
    assert loaded.vertices.tolist() == SQUARE["vertices"]


def test_vertex_fields_are_found_by_name(exported):
    points = [(1.0, 2.0, 3.0), (4.0, 5.0, 6.0)]
    reversed_fields = np.array([(z, y, x) for x, y, z in points], dtype=[("Z", "f8"), ("Y", "f8"), ("X", "f8")])
    mesh = PyMesh()
    mesh.vertices = reversed_fields
    assert exported(mesh)["vertices"].tolist() == points
    extra = np.array([(9.0,) + p for p in points], dtype=[("id", "f8")] + VERTEX_DTYPE)
    mesh = PyMesh()
    mesh.vertices = extra
    assert exported(mesh)["vertices"].tolist() == points


@pytest.mark.parametrize(
    "array",
    [
        np.zeros((2, 3)),  # unstructured
        np.zeros(2, dtype=[("X", "f8"), ("Y", "f8")]),  # no Z
        np.zeros(2, dtype=[("a", "f8"), ("b", "f8"), ("c", "f8")]),  # none of X, Y, Z and one dimension
    ],
    ids=["plain", "no-Z", "unnamed"],
)
def test_rejected_vertex_arrays_report_no_err_and_stay_cached(array):
    mesh = PyMesh()
    with pytest.raises(ValueError, match="^No_Err$"):
        mesh.vertices = array
    assert mesh.vertices is array
    assert mesh.vertex_count == 0


def test_three_dimensional_arrays_without_names_use_the_first_three_fields(exported):
    array = np.zeros((2, 1, 1), dtype=[("a", "f8"), ("b", "f8"), ("c", "f8")])
    array["a"], array["b"], array["c"] = 1.0, 2.0, 3.0
    mesh = PyMesh()
    mesh.vertices = array
    assert exported(mesh)["vertices"].tolist() == [(1.0, 2.0, 3.0)] * 2


def test_faces_of_different_sizes(exported):
    mesh = make_mesh([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (2, 0, 0)], faces=(), edges=())
    mesh.faces = face_array([(1, 4, 2), (0, 1, 2, 3)])
    assert mesh.face_count == 2 and mesh.largest_face == 4
    faces = exported(mesh)["faces"]
    assert faces["Vertices"].tolist() == [3, 4]
    assert faces[1].tolist() == (4, 0, 1, 2, 3)


def test_faces_from_a_plain_int32_array(exported):
    mesh = make_mesh(SQUARE["vertices"], faces=(), edges=())
    mesh.faces = np.array([[3, 0, 1, 2], [3, 0, 2, 3]], dtype=np.int32)
    assert exported(mesh)["faces"].tolist() == [(3, 0, 1, 2), (3, 0, 2, 3)]


def test_edge_fields_are_found_by_name(exported):
    mesh = make_mesh(SQUARE["vertices"], faces=(), edges=())
    mesh.edges = np.array([(1, 0), (3, 2)], dtype=[("END", "u4"), ("START", "u4")])
    assert exported(mesh)["edges"].tolist() == [(0, 1), (2, 3)]


def test_edges_without_names_read_the_first_integer(exported):
    mesh = make_mesh(SQUARE["vertices"], faces=(), edges=())
    mesh.edges = np.array([(1, 3)], dtype=[("a", "u4"), ("END", "u4")])
    assert exported(mesh)["edges"].tolist() == [(1, 3)]
    plain = make_mesh(SQUARE["vertices"], faces=(), edges=())
    plain.edges = np.array([[2, 3]], dtype=np.int32)
    assert exported(plain)["edges"].tolist() == [(2, 2)]


def test_mdal_rejection_raises_its_status_and_keeps_the_array_cached():
    mesh = make_mesh(SQUARE["vertices"], faces=(), edges=())
    bad = face_array([(0, 1, 7)])  # vertex 7 does not exist
    with pytest.raises(ValueError, match="^Err_InvalidData$"):
        mesh.faces = bad
    assert mesh.faces is bad and mesh.face_count == 0


def test_imports_add_to_the_mesh():
    mesh = make_mesh(SQUARE["vertices"], faces=(), edges=())
    mesh.vertices = vertex_array([(5.0, 5.0, 5.0)])
    assert mesh.vertex_count == 5


def test_faces_with_no_rows_raise_index_error():
    mesh = make_mesh(SQUARE["vertices"], faces=(), edges=())
    with pytest.raises(IndexError):
        mesh.faces = face_array([(0, 1, 2)])[:0]
    assert mesh.face_count == 0


@pytest.mark.parametrize("prop", ["vertices", "faces", "edges"])
def test_setters_refuse_non_arrays_and_none(prop):
    mesh = make_mesh(SQUARE["vertices"], faces=(), edges=())
    message = r"^Argument '%s' has incorrect type \(expected numpy.ndarray, got %s\)$"
    with pytest.raises(TypeError, match=message % (prop, "list")):
        setattr(mesh, prop, [(0.0, 0.0, 0.0)])
    with pytest.raises(TypeError, match=message % (prop, "NoneType")):
        setattr(mesh, prop, None)
    mesh.__exit__(None, None, None)
    setattr(mesh, prop, None)  # a released mesh ignores the value
    with pytest.raises(TypeError):
        setattr(mesh, prop, [1])


def test_array_subclasses_are_accepted():
    class Points(np.ndarray):
        pass

    mesh = PyMesh()
    mesh.vertices = vertex_array(SQUARE["vertices"]).view(Points)
    assert mesh.vertex_count == 4


# ---- arrays that cannot be read safely are refused before MDAL sees them -------------------

UNSAFE_VERTICES = {
    "float32 fields": np.zeros(2, dtype=[("X", "f4"), ("Y", "f4"), ("Z", "f4")]),
    "int fields": np.zeros(2, dtype=[("X", "i8"), ("Y", "i8"), ("Z", "i8")]),
    "gap between fields": np.zeros(
        2, dtype={"names": ["X", "Y", "Z"], "formats": ["f8"] * 3, "offsets": [0, 16, 32], "itemsize": 40}
    ),
    "big-endian": np.zeros(2, dtype=[("X", ">f8"), ("Y", ">f8"), ("Z", ">f8")]),
    "empty structure": np.zeros((2, 1, 1), dtype=np.dtype([])),
    "zero dimensions": np.zeros((), dtype=VERTEX_DTYPE),
}


@pytest.mark.parametrize("array", UNSAFE_VERTICES.values(), ids=UNSAFE_VERTICES.keys())
def test_unsafe_vertex_arrays_are_refused(array):
    mesh = PyMesh()
    with pytest.raises(ValueError) as raised:
        mesh.vertices = array
    assert "vertex array" in str(raised.value)
    assert mesh.vertex_count == 0


def wide_faces(rows, dtype="i4"):
    return np.array(rows, dtype=dtype)


UNSAFE_FACES = {
    "count past the row": wide_faces([[5, 0, 1, 2]]),
    "negative count": wide_faces([[-1, 0, 1, 2]]),
    "huge unsigned count": np.array(
        [(2**32 - 1, 0, 1, 2)], dtype=[("Vertices", "u4"), ("V0", "u4"), ("V1", "u4"), ("V2", "u4")]
    ),
    "int64 elements": wide_faces([[3, 0, 1, 2]], dtype="i8"),
    "float fields": np.zeros(1, dtype=[("Vertices", "f8"), ("V0", "f8")]),
    "strided columns": np.array([[3, 9, 0, 9, 1, 9, 2, 9]], dtype=np.int32)[:, ::2],
}


@pytest.mark.parametrize("array", UNSAFE_FACES.values(), ids=UNSAFE_FACES.keys())
def test_unsafe_face_arrays_are_refused(array):
    mesh = make_mesh(SQUARE["vertices"], faces=(), edges=())
    with pytest.raises((ValueError, OverflowError)) as raised:
        mesh.faces = array
    assert mesh.face_count == 0
    if isinstance(raised.value, ValueError):
        assert "face" in str(raised.value)


FACE_SHAPES_WITHOUT_ROW_COUNTS = {
    "plain, one dimension": (np.array([0, 0], dtype=np.int32), TypeError, "'numpy.int32' object is not iterable"),
    "plain, one int per row": (np.array([3], dtype=np.int32), TypeError, "not iterable"),
    "plain, no columns": (np.zeros((2, 0), dtype=np.int32), IndexError, "index 0 is out of bounds"),
    "plain, three dimensions": (np.array([[[3, 0, 1, 2]]], dtype=np.int32), TypeError, "two-dimensional"),
    "structured, two dimensions": (face_array([(0, 1, 2)]).reshape(1, 1), TypeError, "one-dimensional"),
}


@pytest.mark.parametrize(
    "array, error, message", FACE_SHAPES_WITHOUT_ROW_COUNTS.values(), ids=FACE_SHAPES_WITHOUT_ROW_COUNTS.keys()
)
def test_face_arrays_whose_rows_have_no_count_add_nothing(array, error, message):
    mesh = make_mesh(SQUARE["vertices"], faces=(), edges=())
    with pytest.raises(error, match=message):
        mesh.faces = array
    assert mesh.face_count == 0


def test_unsigned_counts_past_the_int_range_overflow():
    mesh = make_mesh(SQUARE["vertices"], faces=(), edges=())
    faces = face_array([(0, 1, 2)])
    faces["Vertices"][0] = 2**31 + 3
    with pytest.raises(OverflowError):
        mesh.faces = faces
    assert mesh.face_count == 0


def test_plain_faces_in_fortran_order_are_refused_with_the_reason():
    mesh = make_mesh(SQUARE["vertices"], faces=(), edges=())
    with pytest.raises(ValueError, match="contiguous"):
        mesh.faces = np.asfortranarray(np.array([[3, 0, 1, 2], [3, 0, 2, 3]], dtype=np.int32))
    mesh.faces = np.ascontiguousarray(np.asfortranarray(np.array([[3, 0, 1, 2]], dtype=np.int32)))
    assert mesh.face_count == 1


UNSAFE_EDGES = {
    "float fields": np.zeros(1, dtype=[("START", "f8"), ("END", "f8")]),
    "int64 elements": np.zeros((1, 2), dtype=np.int64),
    "empty structure": np.zeros(1, dtype=np.dtype([])),
    "bytes field": np.zeros(1, dtype=[("START", "S4"), ("END", "u4")]),
}


@pytest.mark.parametrize("array", UNSAFE_EDGES.values(), ids=UNSAFE_EDGES.keys())
def test_unsafe_edge_arrays_are_refused(array):
    mesh = make_mesh(SQUARE["vertices"], faces=(), edges=())
    with pytest.raises(ValueError, match="edge array"):
        mesh.edges = array
    assert mesh.edge_count == 0


def test_import_reads_rows_through_the_first_stride(exported):
    every_other = vertex_array([(float(i), 0.0, 0.0) for i in range(6)])[::2]
    mesh = PyMesh()
    mesh.vertices = every_other
    assert exported(mesh)["vertices"]["X"].tolist() == [0.0, 2.0, 4.0]
    backwards = vertex_array([(float(i), 0.0, 0.0) for i in range(3)])[::-1]
    mesh = PyMesh()
    mesh.vertices = backwards
    assert exported(mesh)["vertices"]["X"].tolist() == [2.0, 1.0, 0.0]


def test_a_subclass_cannot_describe_rows_larger_than_its_memory():
    class Liar(np.ndarray):
        @property
        def dtype(self):
            return np.dtype([("Vertices", "u4")] + [("V%d" % k, "u4") for k in range(4096)])

    faces = np.array([[100, 0, 1, 2]], dtype=np.int32).view(Liar)  # claims 100 indices in a 4-int row
    mesh = make_mesh(SQUARE["vertices"], faces=(), edges=())
    with pytest.raises(ValueError, match="does not fit its row"):
        mesh.faces = faces
    assert mesh.face_count == 0
