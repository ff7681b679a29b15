"""PyMesh.group, groups, add_group and data_copy."""

import numpy as np
import pytest

import zorvane
from zorvane import DatasetGroup, MDAL_DataLocation
from group_fixtures import (
    STACK_LEVEL_COUNTS,
    STACK_LEVEL_VALUES,
    STACK_SCALARS,
    add_stacked_group,
    make_mesh,
    scalar_values,
    square,
    vector_values,
)  # noqa: F401


@pytest.fixture
def three(square):
    for name in ("depth", "Depth", "velocity"):
        square.add_group(name)
    return square


def test_groups_lists_new_objects_in_mdal_order(three):
    groups = three.groups
    assert [g.name for g in groups] == ["depth", "Depth", "velocity"]
    assert all(type(g) is DatasetGroup and g.mesh is three for g in groups)
    assert not any(a is b for a, b in zip(groups, three.groups))
    assert three.group_count == 3


def test_group_by_name_is_exact(three):
    assert three.group("Depth").name == "Depth"
    assert three.group("depth").name == "depth"
    assert three.group("DEPTH") is None
    assert three.group("nothing") is None


def test_group_by_index(three):
    assert three.group(0).name == three.groups[0].name == "depth"
    assert three.group(True).name == "Depth"
    assert three.group(1.5).name == "Depth"


@pytest.mark.parametrize("index", [None, b"depth", type("Name", (str,), {})("depth")])
def test_group_index_without_int_conversion(three, index):
    with pytest.raises(TypeError, match="^an integer is required$"):
        three.group(index)


def test_group_index_out_of_range_gives_a_group_over_no_handle(three):
    group = three.group(7)
    assert type(group) is DatasetGroup
    assert group.name == "" and group.location == MDAL_DataLocation.DataInvalidLocation


def test_closed_mesh_has_no_groups(three):
    three.__exit__(None, None, None)
    assert three.group(0) is None and three.group("depth") is None and three.groups is None


def test_add_group_defaults(square):
    group = square.add_group("g")
    assert (group.location, group.has_scalar, group.driver_name) == (MDAL_DataLocation.DataOnVertices, True, "PLY")
    assert square.group_count == 1
    assert group.edit_mode


def test_add_group_kind_and_location(square):
    group = square.add_group("v", vector=True, location=MDAL_DataLocation.DataOnFaces)
    assert group.has_scalar is False and group.location is MDAL_DataLocation.DataOnFaces
    assert square.add_group("e", location=4.0).location is MDAL_DataLocation.DataOnEdges


def test_add_group_file_and_driver(tmp_path, square):
    target = str(tmp_path / "x.ply")
    assert square.add_group("a", uri='PLY:"%s"' % target).uri == target
    assert square.add_group("b", file=target, driver="PLY").uri == target
    assert square.add_group("c", file=target).driver_name == "PLY"
    # A uri without ":" is ignored in favour of the file keyword.
    assert square.add_group("d", uri="plain", file=target).uri == target
    assert square.add_group(b"e", unrelated=1).name == "e"
    assert square.add_group(arg=bytearray(b"f")).name == "f"


def test_add_group_with_a_driver_that_cannot_write(tmp_path, square):
    with pytest.raises(ValueError, match="^Group creation error : Err_MissingDriver$"):
        square.add_group("g", file=str(tmp_path / "x"), driver="NoSuchDriver")
    assert square.group_count == 0


@pytest.mark.parametrize(
    "keywords, error, message",
    [
        (dict(file=5), TypeError, "^Expected unicode, got int$"),
        (dict(file="x", driver=5), TypeError, "^Expected unicode, got int$"),
        (dict(uri=None), TypeError, "NoneType"),
        (dict(file=None), TypeError, None),
        (dict(location="faces"), TypeError, "^an integer is required$"),
        (dict(location=2**40), OverflowError, None),
    ],
)
def test_add_group_keyword_errors(square, keywords, error, message):
    with pytest.raises(error, match=message):
        square.add_group("g", **keywords)
    assert square.group_count == 0


@pytest.mark.parametrize("args, given", [((), 0), (("a", "b"), 2)])
def test_add_group_argument_count(square, args, given):
    with pytest.raises(TypeError, match=r"^add_group\(\) takes exactly 1 positional argument \(%d given\)$" % given):
        square.add_group(*args)


def test_add_group_name_must_be_text(square):
    with pytest.raises(TypeError):
        square.add_group(None)
    with pytest.raises(TypeError):
        square.add_group(5)


def test_add_group_on_a_closed_mesh(square):
    square.__exit__(None, None, None)
    with pytest.raises(ValueError, match="^No valid place to save data$"):
        square.add_group("g")
    with pytest.raises(ValueError, match="^Group creation error : Err_IncompatibleMesh$"):
        square.add_group("g", file="x.ply", driver="PLY")
    with pytest.raises(ValueError, match="^Group creation error : Err_IncompatibleMesh$"):
        square.add_group("g", uri='PLY:"x.ply"')


def test_subclass_instance_takes_the_name_route(square):
    class Group(DatasetGroup):
        pass

    with pytest.raises(TypeError):
        square.add_group(Group())


# ---- copies ----


def fill(mesh):
    """Every kind of group: scalar and vector on vertices, faces and edges, with two datasets."""
    for location, count in [
        (MDAL_DataLocation.DataOnVertices, mesh.vertex_count),
        (MDAL_DataLocation.DataOnFaces, mesh.face_count),
        (MDAL_DataLocation.DataOnEdges, mesh.edge_count),
    ]:
        scalar = mesh.add_group("s%d" % location, location=location)
        vector = mesh.add_group("v%d" % location, location=location, vector=True)
        for step in range(2):
            scalar.add_data(scalar_values([step * 10.0 + i for i in range(count)]), step * 0.5)
            vector.add_data(vector_values([(i, step - i) for i in range(count)]), step * 0.5)
        scalar.reference_time = "2020-05-06T07:08:09"


def assert_same_groups(copies, originals):
    assert len(copies) == len(originals)
    for copy, original in zip(copies, originals):
        assert (copy.name, copy.location, copy.has_scalar, copy.dataset_count) == (
            original.name,
            original.location,
            original.has_scalar,
            original.dataset_count,
        )
        for i in range(original.dataset_count):
            np.testing.assert_array_equal(copy.data(i), original.data(i))
            assert copy.dataset_time(i) == original.dataset_time(i)


def test_add_group_copies_a_group_of_another_mesh(square):
    fill(square)
    target = make_mesh()
    for original in square.groups:
        copy = target.add_group(original)
        assert copy.mesh is target
    assert_same_groups(target.groups, square.groups)


def test_data_copy_copies_every_group(square):
    fill(square)
    add_stacked_group(square)
    add_stacked_group(square, "stacked vectors", vector=True)
    target = make_mesh()
    assert target.data_copy(square) is None
    assert_same_groups(target.groups, square.groups)
    for copy, original in zip(target.groups[-2:], square.groups[-2:]):
        for copied, expected in zip(copy.volumetric(0), original.volumetric(0)):
            np.testing.assert_array_equal(copied, expected)
    assert list(target.group("layers").data(0)["U"]) == STACK_SCALARS
    assert list(target.group("layers").volumetric(0)[0]["value"]) == STACK_LEVEL_COUNTS
    assert list(target.group("layers").volumetric(0)[1]["value"]) == STACK_LEVEL_VALUES


def test_copy_refused_by_the_target_driver(square):
    if "2DM" not in [d.name for d in zorvane.drivers()]:
        pytest.skip("no 2DM driver registered")
    source = square.add_group("g")
    source.add_data(scalar_values([1.0, 2.0, 3.0, 4.0]))
    target = make_mesh(driver="2DM", edges=())
    # 2DM cannot write datasets: the copy says so instead of answering a group that is none.
    with pytest.raises(ValueError, match="^Group creation error : Err_MissingDriverCapability$"):
        target.add_group(source)
    assert target.group_count == 0


def test_data_copy_from_a_mesh_without_groups(square):
    square.data_copy(make_mesh())
    assert square.group_count == 0


def test_copy_into_a_mesh_of_other_geometry_fails_cleanly(square):
    fill(square)
    small = make_mesh(vertices=[(0, 0, 0), (1, 0, 0), (0, 1, 0)], faces=[(0, 1, 2)], edges=[(0, 1)])
    with pytest.raises(ValueError, match="^Invalid Dataset$"):
        small.data_copy(square)
    # The group made before the failure stays, with no dataset in it.
    assert small.group_count == 1 and small.group(0).dataset_count == 0


@pytest.mark.parametrize(
    "other, error, message",
    [
        (None, AttributeError, "groups"),
        (5, TypeError, r"^Argument 'other' has incorrect type \(expected zorvane.libzorvanepython.PyMesh, got int\)$"),
    ],
)
def test_data_copy_argument(square, other, error, message):
    with pytest.raises(error, match=message):
        square.data_copy(other)


def test_data_copy_from_a_closed_mesh(square):
    other = make_mesh()
    other.__exit__(None, None, None)
    with pytest.raises(TypeError, match="'NoneType' object is not iterable"):
        square.data_copy(other)


def test_docstrings():
    assert zorvane.PyMesh.group.__doc__ == "PyMesh.group(self, index)"
    assert zorvane.PyMesh.add_group.__doc__ == "PyMesh.add_group(self, arg, **kwargs)"
    assert zorvane.PyMesh.data_copy.__doc__ == "PyMesh.data_copy(self, PyMesh other: PyMesh)"
