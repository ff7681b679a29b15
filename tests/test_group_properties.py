"""DatasetGroup objects: how they are made, their properties and setters, their lifetime."""

import copy
import gc
import pickle
import weakref

import numpy as np
import pytest

import zorvane
from zorvane import DatasetGroup, MDAL_DataLocation, MDAL_Status
from group_fixtures import make_mesh, scalar_values, square  # noqa: F401  (square is a fixture)

PICKLE_MESSAGE = "self.thisdata,self.thisptr cannot be converted to a Python object for pickling"


def test_class_identity():
    assert DatasetGroup.__module__ == "zorvane.libzorvanepython"
    assert DatasetGroup.__qualname__ == "DatasetGroup"
    assert DatasetGroup.__doc__.startswith("A dataset group of a mesh")
    group = DatasetGroup()
    with pytest.raises(AttributeError):
        group.__dict__
    with pytest.raises(TypeError):
        weakref.ref(group)


def test_detached_group_takes_any_arguments_and_has_no_mesh():
    group = DatasetGroup(1, 2, key=3)
    assert type(group) is DatasetGroup
    assert group.mesh is None


def test_groups_compare_and_hash_by_identity(square):
    square.add_group("a")
    first, second = square.group(0), square.group(0)
    assert first.name == second.name == "a"
    assert first != second and first == first
    assert {first: 1, second: 2}[first] == 1
    assert hash(first) == hash(first)


def test_new_group_properties(square):
    group = square.add_group("depth", location=MDAL_DataLocation.DataOnFaces)
    assert group.location is MDAL_DataLocation.DataOnFaces and group.location == 2
    assert group.name == "depth"
    assert group.dataset_count == 0
    assert group.driver_name == "PLY"
    assert group.has_scalar is True
    assert group.is_temporal is False
    assert group.reference_time == ""
    assert group.level_count == 0
    assert group.edit_mode is True
    assert (group.vertex_count, group.face_count, group.edge_count) == (4, 2, 3)
    assert group.mesh is square
    assert isinstance(group.uri, str)
    minimum, maximum = group.minmax
    assert isinstance(minimum, float) and isinstance(maximum, float)


def test_properties_follow_datasets(square):
    group = square.add_group("h")
    group.add_data(scalar_values([1.0, -6.0, 3.0, 4.0]), 0.0)
    group.add_data(scalar_values([10.0, 20.0, 30.0, 60.0]), 1.0)
    assert group.dataset_count == 2
    assert group.is_temporal is True
    assert [group.dataset_time(0), group.dataset_time(1)] == [0.0, 1.0]


@pytest.mark.parametrize(
    "name",
    [
        "location",
        "name",
        "dataset_count",
        "driver_name",
        "has_scalar",
        "is_temporal",
        "level_count",
        "minmax",
        "vertex_count",
        "face_count",
        "edge_count",
        "edit_mode",
        "uri",
    ],
)
def test_read_only_properties_refuse_assignment(square, name):
    group = square.add_group("g")
    with pytest.raises(AttributeError):
        setattr(group, name, 1)


@pytest.mark.parametrize("name", ["reference_time", "metadata", "mesh"])
def test_writable_properties_refuse_deletion(square, name):
    group = square.add_group("g")
    with pytest.raises(NotImplementedError, match="^__del__$"):
        delattr(group, name)


@pytest.mark.parametrize(
    "text, stored",
    [
        ("2021-03-04T05:06:07Z", "2021-03-04T05:06:07"),
        ("2021-03-04T05:06", "2021-03-04T05:06:00"),
        ("junk", ""),
    ],
)
def test_reference_time_round_trip(square, text, stored):
    group = square.add_group("g")
    group.reference_time = text
    assert group.reference_time == stored


def test_reference_time_type_errors(square):
    group = square.add_group("g")
    with pytest.raises(
        TypeError,
        match=r"^Argument 'referenceTimeISO8601' has incorrect type "
        r"\(expected str, got int\)$",
    ):
        group.reference_time = 5

    class Text(str):
        pass

    with pytest.raises(TypeError, match="referenceTimeISO8601"):
        group.reference_time = Text("2021-03-04T05:06:07")
    with pytest.raises(TypeError):
        group.reference_time = None


def test_mesh_setter_type_test(square):
    group = square.add_group("g")
    with pytest.raises(TypeError, match=r"^Cannot convert int to zorvane\.libzorvanepython\.PyMesh$"):
        group.mesh = 5
    other = make_mesh()
    group.mesh = other
    assert group.mesh is other
    group.mesh = None
    assert group.mesh is None
    # The counts follow the group's own MDAL mesh, not the attribute.
    assert group.vertex_count == 4


def test_group_keeps_its_owning_mesh_alive_whatever_mesh_is_set_to():
    mesh = make_mesh()
    group = mesh.add_group("g")
    group.add_data(scalar_values([1.0, 2.0, 3.0, 4.0]))
    group.mesh = make_mesh()
    group.mesh = None
    del mesh
    gc.collect()
    # Had the group let go of its mesh, the MDAL mesh (and the group with it) would be gone.
    assert group.name == "g"
    assert list(group.data(0)["U"]) == [1.0, 2.0, 3.0, 4.0]


def test_group_takes_part_in_garbage_collection(square):
    group = square.add_group("g")
    assert gc.is_tracked(group)
    assert square in gc.get_referents(group)


def test_cycle_through_a_mesh_subclass_is_collected():
    class Mesh(zorvane.PyMesh):
        pass

    mesh = Mesh()
    mesh.vertices = make_mesh().vertices
    group = mesh.add_group("g")
    mesh.keep = group  # a cycle: mesh -> group -> mesh
    probe = weakref.ref(mesh)
    del mesh, group
    gc.collect()
    assert probe() is None


@pytest.mark.parametrize("make", [DatasetGroup, lambda: make_mesh().add_group("g")])
def test_pickling_is_refused(make):
    group = make()
    with pytest.raises(TypeError, match="^" + PICKLE_MESSAGE.replace(".", r"\.") + "$"):
        pickle.dumps(group)
    with pytest.raises(TypeError, match="pickling"):
        copy.copy(group)
    with pytest.raises(TypeError, match="pickling"):
        group.__setstate__({})


def test_subclass_instances_work_like_groups(square):
    class Group(DatasetGroup):
        pass

    assert isinstance(Group(), DatasetGroup)
    assert Group().mesh is None


def test_status_left_by_a_getter_is_not_tested(square):
    group = square.add_group("g")
    group.add_data(scalar_values([1.0, 2.0, 3.0, 4.0]))
    # dataset_time neither resets nor tests the status: an index MDAL lacks answers NaN.
    assert np.isnan(group.dataset_time(7))
    assert zorvane.last_status() != MDAL_Status.No_Err
