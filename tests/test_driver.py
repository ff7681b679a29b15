"""Driver: construction by index or name, its read-only properties and capability query."""

import pytest

from zorvane.libzorvanepython import Driver, MDAL_DataLocation, driver_count, drivers

TEXT_PROPERTIES = ["name", "long_name", "filters", "write_datasets_suffix"]
FLAG_PROPERTIES = ["save_mesh_capability", "mesh_load_capability"]


def test_docstrings():
    assert (
        Driver.__doc__
        == "Wrapper for the MDAL Driver.\n\n    Init : \n\n    Driver(index: int)\n    Driver(name : str)\n    "
    )
    assert Driver.name.__doc__ == "Driver Short Name"
    assert Driver.long_name.__doc__ == "Driver Long Name"
    assert Driver.write_dataset_capability.__doc__ == "Driver.write_dataset_capability(self, location)"


def test_by_index_and_by_name_reach_the_same_driver():
    for i in range(driver_count()):
        by_index = Driver(i)
        by_name = Driver(by_index.name)
        for prop in TEXT_PROPERTIES + FLAG_PROPERTIES:
            assert getattr(by_name, prop) == getattr(by_index, prop)
    assert Driver(0).name == drivers()[0].name


def test_ply_driver_reads_and_saves_meshes():
    ply = Driver("PLY")
    assert ply.name == "PLY"
    assert ".ply" in ply.filters
    assert ply.save_mesh_capability is True and ply.mesh_load_capability is True


@pytest.mark.parametrize("selector, index", [(True, 1), (1.9, 1), (1, 1), (MDAL_DataLocation.DataOnFaces, 2)])
def test_integer_conversion_of_the_index(selector, index):
    assert Driver(selector).name == Driver(index).name


def test_only_the_first_argument_counts():
    assert Driver(0, 5).name == Driver(0).name


@pytest.mark.parametrize(
    "args, kwargs, error, message",
    [
        ((), {"name": "PLY"}, TypeError, "__cinit__() got an unexpected keyword argument 'name'"),
        ((), {}, IndexError, None),
        ((None,), {}, TypeError, "an integer is required"),
        ((b"PLY",), {}, TypeError, "an integer is required"),
        ((2**31,), {}, OverflowError, None),
        ((-(2**31) - 1,), {}, OverflowError, None),
        (("\udcff",), {}, UnicodeEncodeError, None),
    ],
)
def test_construction_errors(args, kwargs, error, message):
    with pytest.raises(error) as raised:
        Driver(*args, **kwargs)
    if message:
        assert str(raised.value) == message


def test_a_str_subclass_is_taken_as_an_index():
    class Name(str):
        pass

    with pytest.raises(TypeError, match="an integer is required"):
        Driver(Name("PLY"))


def test_unknown_drivers_are_created_and_answer_safely():
    for unknown in [Driver("NoSuchDriver"), Driver(10_000), Driver(-1)]:
        for prop in TEXT_PROPERTIES:
            assert isinstance(getattr(unknown, prop), str)
        for prop in FLAG_PROPERTIES:
            assert getattr(unknown, prop) in (True, False)


@pytest.mark.parametrize("prop", TEXT_PROPERTIES + FLAG_PROPERTIES)
def test_properties_are_read_only(prop):
    with pytest.raises(AttributeError):
        setattr(Driver(0), prop, "x")


def test_flags_are_bools():
    for driver in drivers():
        for prop in FLAG_PROPERTIES:
            assert type(getattr(driver, prop)) is bool


def test_write_dataset_capability():
    for driver in drivers():
        assert driver.write_dataset_capability(MDAL_DataLocation.DataOnFaces) == driver.write_dataset_capability(2)
        assert type(driver.write_dataset_capability(1)) is bool
    with pytest.raises(TypeError):
        Driver(0).write_dataset_capability(location=2)
    with pytest.raises(TypeError):
        Driver(0).write_dataset_capability()
    with pytest.raises(TypeError, match="an integer is required"):
        Driver(0).write_dataset_capability("faces")


def test_identity_equality_and_hash():
    a, b = Driver(0), Driver(0)
    assert a != b and a == a
    assert len({a, b}) == 2
