"""Small meshes, geometry arrays and value arrays built in memory, shared by the tests."""

import os

import numpy as np
import pytest

import zorvane
from conftest import run_in_new_interpreter

VERTEX_DTYPE = [("X", "f8"), ("Y", "f8"), ("Z", "f8")]
EDGE_DTYPE = [("START", "u4"), ("END", "u4")]
SCALAR_DTYPE = [("U", "f8")]
VECTOR_DTYPE = [("U", "f8"), ("V", "f8")]
LEVEL_COUNT_DTYPE = [("value", "u4")]
LEVEL_VALUE_DTYPE = [("value", "f8")]

# A unit square of four vertices cut into two triangles, with three edges along its border.
SQUARE_VERTICES = [(0.0, 0.0, 1.0), (1.0, 0.0, 2.0), (1.0, 1.0, 3.0), (0.0, 1.0, 4.0)]
SQUARE_FACES = [(0, 1, 2), (0, 2, 3)]
SQUARE_EDGES = [(0, 1), (1, 2), (2, 3)]


def vertex_array(coordinates):
    return np.array([tuple(c) for c in coordinates], dtype=VERTEX_DTYPE)


def face_array(faces):
    width = max(len(face) for face in faces)
    dtype = [("Vertices", "u4")] + [("V%d" % i, "u4") for i in range(width)]
    rows = [(len(face),) + tuple(face) + (0,) * (width - len(face)) for face in faces]
    return np.array(rows, dtype=dtype)


def edge_array(edges):
    return np.array([tuple(e) for e in edges], dtype=EDGE_DTYPE)


def one_field_array(values, dtype):
    """A structured array of the one-field `dtype` holding `values`."""
    array = np.zeros(len(values), dtype=dtype)
    array[array.dtype.names[0]] = values
    return array


def scalar_values(values):
    return one_field_array(values, SCALAR_DTYPE)


def vector_values(pairs):
    array = np.zeros(len(pairs), dtype=VECTOR_DTYPE)
    if len(pairs):
        array["U"] = [p[0] for p in pairs]
        array["V"] = [p[1] for p in pairs]
    return array


def vector_columns(us, vs):
    """The vector array of the columns `us` and `vs`."""
    array = np.zeros(len(us), dtype=VECTOR_DTYPE)
    array["U"] = us
    array["V"] = vs
    return array


def level_counts(counts, format="u4"):
    return one_field_array(counts, [("value", format)])


def level_values(values):
    return one_field_array(values, LEVEL_VALUE_DTYPE)


def make_mesh(vertices=SQUARE_VERTICES, faces=SQUARE_FACES, edges=SQUARE_EDGES, driver=None):
    """An in-memory mesh (PLY driver unless another is named) with the given geometry."""
    mesh = zorvane.PyMesh() if driver is None else zorvane.PyMesh(driver)
    mesh.vertices = vertex_array(vertices)
    if faces:
        mesh.faces = face_array(faces)
    if edges:
        mesh.edges = edge_array(edges)
    return mesh


def strip_grid(columns):
    """A row of `columns` unit squares (quads), for meshes with many vertices and faces."""
    xs = np.arange(columns + 1, dtype="f8")
    vertices = [(x, 0.0, 0.0) for x in xs] + [(x, 1.0, 0.0) for x in xs]
    top = columns + 1
    faces = [(i, i + 1, top + i + 1, top + i) for i in range(columns)]
    return make_mesh(vertices, faces, edges=())


# Values on volumes of the square's two faces: the first face is cut into 2 levels, the second
# into 3, so there are 5 volumes and 2 + 5 level values.
STACK_LEVEL_COUNTS = [2, 3]
STACK_LEVEL_VALUES = [0.0, -1.0, -2.0, 0.0, -0.5, -1.0, -1.5]
STACK_SCALARS = [10.0, 11.0, 20.0, 21.0, 22.0]


def add_stacked_group(mesh, name="layers", vector=False, time=0.0):
    """A group on volumes of `mesh` (two faces) holding one stacked dataset."""
    group = mesh.add_group(name, location=zorvane.DataOnVolumes, vector=vector)
    if vector:
        values = vector_values([(v, -v) for v in STACK_SCALARS])
    else:
        values = scalar_values(STACK_SCALARS)
    group.add_volumetric(values, level_counts(STACK_LEVEL_COUNTS), level_values(STACK_LEVEL_VALUES), time)
    return group


TESTS_DIR = os.path.dirname(os.path.abspath(__file__))


def run_isolated(code):
    """Runs `code` in a fresh interpreter that imports the same zorvane and these fixtures;
    returns the finished process."""
    # Run from the tests folder, so that these fixtures are found and the source tree's zorvane
    # folder cannot shadow the built package.
    return run_in_new_interpreter(code, TESTS_DIR, timeout=120)


@pytest.fixture
def square():
    return make_mesh()
