"""Datasets on vertices, faces and edges: reading them as arrays and adding them from arrays."""

import numpy as np
import pytest

from zorvane import MDAL_DataLocation
from group_fixtures import (
    SCALAR_DTYPE,
    VECTOR_DTYPE,
    make_mesh,
    scalar_values,
    square,  # noqa: F401
    strip_grid,
    vector_values,
)

LOCATIONS = [
    (MDAL_DataLocation.DataOnVertices, "vertex_count"),
    (MDAL_DataLocation.DataOnFaces, "face_count"),
    (MDAL_DataLocation.DataOnEdges, "edge_count"),
]


def values_for(count, vector, offset=0.0):
    if vector:
        return vector_values([(offset + i + 0.5, offset - i * 2.0) for i in range(count)])
    return scalar_values([offset + i * 1.25 - 3.0 for i in range(count)])


@pytest.mark.parametrize("location, count_name", LOCATIONS)
@pytest.mark.parametrize("vector", [False, True], ids=["scalar", "vector"])
def test_values_round_trip_on_each_location(square, location, count_name, vector):
    group = square.add_group("g", location=location, vector=vector)
    assert group.has_scalar is (not vector)
    count = getattr(square, count_name)
    first, second = values_for(count, vector), values_for(count, vector, offset=100.0)
    group.add_data(first, 0.5)
    group.add_data(second, time=2.0)
    assert group.dataset_count == 2
    for index, expected in [(0, first), (1, second)]:
        data = group.data(index)
        assert data.dtype == np.dtype(VECTOR_DTYPE if vector else SCALAR_DTYPE)
        assert data.dtype.itemsize == (16 if vector else 8)
        assert data.flags.c_contiguous and data.flags.writeable and data.flags.owndata
        np.testing.assert_array_equal(data, expected)
    assert group.dataset_time(0) == 0.5 and group.dataset_time(1) == 2.0


def test_each_call_gives_a_new_array(square):
    group = square.add_group("g")
    group.add_data(values_for(4, False))
    first = group.data()
    first["U"][:] = 0.0
    assert group.data() is not first
    np.testing.assert_array_equal(group.data(), values_for(4, False))


def test_more_than_1024_values_on_vertices_and_faces():
    mesh = strip_grid(1500)  # 3002 vertices, 1500 faces: several blocks, the last one partial
    vertices = mesh.add_group("v", vector=True)
    faces = mesh.add_group("f", location=MDAL_DataLocation.DataOnFaces)
    vertex_values = values_for(mesh.vertex_count, True)
    face_values = values_for(mesh.face_count, False)
    vertices.add_data(vertex_values)
    faces.add_data(face_values)
    np.testing.assert_array_equal(vertices.data(0), vertex_values)
    np.testing.assert_array_equal(faces.data(0), face_values)


def test_index_conversions(square):
    group = square.add_group("g")
    for i in range(3):
        group.add_data(values_for(4, False, offset=10.0 * i), float(i))
    np.testing.assert_array_equal(group.data(1.9), group.data(1))
    np.testing.assert_array_equal(group.data(True), group.data(1))
    np.testing.assert_array_equal(group.data(index=2), group.data(2))
    assert group.dataset_time(2.5) == 2.0
    with pytest.raises(TypeError, match="^an integer is required$"):
        group.data("1")
    with pytest.raises(OverflowError):
        group.data(2**31)
    with pytest.raises(TypeError):
        group.dataset_time(index=0)
    with pytest.raises(TypeError):
        group.data(0, 1)


def test_missing_dataset_raises_the_status_name(square):
    group = square.add_group("g")
    with pytest.raises(ValueError, match="^Err_"):
        group.data(0)


@pytest.mark.parametrize("time", [0.5, 36.0, -2.25, 1000.125])
def test_times_in_hours(square, time):
    group = square.add_group("g")
    group.add_data(values_for(4, False), time)
    assert group.dataset_time(0) == pytest.approx(time, abs=1e-6)


def test_time_must_be_a_real_number(square):
    group = square.add_group("g")
    with pytest.raises(TypeError):
        group.add_data(values_for(4, False), "soon")
    assert group.dataset_count == 0


@pytest.mark.parametrize("time", [float("nan"), float("inf"), 1e300])
def test_times_no_millisecond_count_holds_are_refused(square, time):
    group = square.add_group("g")
    with pytest.raises(ValueError, match="^Err_InvalidData$"):
        group.add_data(values_for(4, False), time)
    assert group.dataset_count == 0


def test_statistics_after_closing(tmp_path, square):
    group = square.add_group("g", file=str(tmp_path / "stats.ply"))
    group.add_data(scalar_values([1.0, 2.0, float("nan"), 4.0]))
    group.add_data(scalar_values([5.0, -6.0, 10.0, 60.0]), 1.0)
    group.save()
    assert group.edit_mode is False
    assert group.minmax == (-6.0, 60.0)
    # A closed group takes no more datasets.
    with pytest.raises(ValueError, match="^Err_IncompatibleDataset$"):
        group.add_data(scalar_values([1.0, 2.0, 3.0, 4.0]))


# ---- refused input: never read beyond an array, never add anything ----


@pytest.mark.parametrize(
    "make_values, error, message",
    [
        (lambda: scalar_values([1.0, 2.0, 3.0]), ValueError, "^Invalid Dataset$"),
        (lambda: None, TypeError, "has no len"),
        (lambda: [1.0, 2.0, 3.0, 4.0], TypeError, "^Cannot convert list to numpy.ndarray$"),
    ],
)
def test_add_data_argument_errors(square, make_values, error, message):
    group = square.add_group("g")
    with pytest.raises(error, match=message):
        group.add_data(make_values())
    assert group.dataset_count == 0


def test_plain_array_is_refused_with_the_status(square):
    group = square.add_group("g")
    with pytest.raises(ValueError, match="^Err_UnsupportedElement$"):
        group.add_data(np.zeros(4))
    assert group.dataset_count == 0


def test_field_names_do_not_matter(square):
    group = square.add_group("g", vector=True)
    values = np.zeros(4, dtype=[("east", "f8"), ("north", "f8")])
    values["east"], values["north"] = [1, 2, 3, 4], [5, 6, 7, 8]
    group.add_data(values)
    assert list(group.data()["U"]) == [1, 2, 3, 4] and list(group.data()["V"]) == [5, 6, 7, 8]


def test_strided_and_unaligned_arrays_are_read_element_by_element(square):
    group = square.add_group("g", vector=True)
    wide = np.zeros(8, dtype=VECTOR_DTYPE)
    wide["U"], wide["V"] = np.arange(8), -np.arange(8)
    group.add_data(wide[::2])
    unaligned = np.zeros(4, dtype=np.dtype([("pad", "u1"), ("values", VECTOR_DTYPE)]))["values"]
    unaligned["U"], unaligned["V"] = [9, 8, 7, 6], [1, 1, 1, 1]
    group.add_data(unaligned)
    np.testing.assert_array_equal(group.data(0)["U"], [0, 2, 4, 6])
    np.testing.assert_array_equal(group.data(1)["U"], [9, 8, 7, 6])


@pytest.mark.parametrize(
    "vector, dtype, message",
    [
        # fewer fields than the group's components
        (True, [("U", "f8")], "fields"),
        # more fields than components: MDAL would take the second field as the next element's value
        (False, VECTOR_DTYPE, "fields"),
        # elements narrower than the doubles read from them
        (True, [("U", "f4"), ("V", "f4")], "type f8"),
        (False, [("U", "i8")], "type f8"),
        (False, [("U", ">f8")], "type f8"),
        (True, [("U", "f8", (2,))], "fields"),
    ],
)
def test_arrays_that_do_not_hold_the_values_read_are_refused(square, vector, dtype, message):
    group = square.add_group("g", vector=vector)
    with pytest.raises(ValueError, match=message):
        group.add_data(np.zeros(4, dtype=dtype))
    assert group.dataset_count == 0


def test_arrays_of_other_dimensions_are_refused(square):
    group = square.add_group("g")
    with pytest.raises(ValueError, match="one-dimensional"):
        group.add_data(np.zeros((4, 2), dtype=SCALAR_DTYPE))
    assert group.dataset_count == 0


def test_adding_2d_data_to_a_volume_group_is_left_to_mdal(square):
    group = square.add_group("layers", location=MDAL_DataLocation.DataOnVolumes)
    with pytest.raises(ValueError, match="^Err_MissingDriverCapability$"):
        group.add_data(scalar_values([1.0, 2.0]))
    assert group.dataset_count == 0


def test_no_values_gives_an_empty_structured_array():
    mesh = make_mesh(edges=())
    group = mesh.add_group("e", location=MDAL_DataLocation.DataOnEdges, vector=True)
    group.add_data(vector_values([]))
    data = group.data(0)
    assert data.shape == (0,) and data.dtype == np.dtype(VECTOR_DTYPE)


def test_group_on_no_location_is_refused():
    mesh = make_mesh()
    with pytest.raises(ValueError, match="^Group creation error : Err_MissingDriverCapability$"):
        mesh.add_group("bad", location=MDAL_DataLocation.DataInvalidLocation)
