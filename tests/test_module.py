"""Module initialisation, the four module functions and the two enumerations."""

import enum
import pathlib
import typing

import numpy as np
import pytest

import zorvane
import zorvane.libzorvanepython as lib
from zorvane.libzorvanepython import MDAL_DataLocation, MDAL_Status

LOCATIONS = ["DataInvalidLocation", "DataOnVertices", "DataOnFaces", "DataOnVolumes", "DataOnEdges"]
STATUSES = [
    "No_Err",
    "Err_NotEnoughMemory",
    "Err_FileNotFound",
    "Err_UnknownFormat",
    "Err_IncompatibleMesh",
    "Err_InvalidData",
    "Err_IncompatibleDataset",
    "Err_IncompatibleDatasetGroup",
    "Err_MissingDriver",
    "Err_MissingDriverCapability",
    "Err_FailToWriteToDisk",
    "Err_UnsupportedElement",
    "Warn_InvalidElements",
    "Warn_ElementWithInvalidNode",
    "Warn_ElementNotUnique",
    "Warn_NodeNotUnique",
    "Warn_MultipleMeshesInFile",
]


def test_namespace_holds_the_helper_modules():
    assert lib.npy is np
    assert lib.typing is typing
    assert lib.Union is typing.Union
    assert lib.Path is pathlib.Path
    assert lib.__name__ == "zorvane.libzorvanepython"
    assert "MIT" in lib.__doc__


def test_package_reexports_the_module():
    for name in [
        "Driver",
        "Datasource",
        "PyMesh",
        "DatasetGroup",
        "MDAL_Status",
        "MDAL_DataLocation",
        "drivers",
        "driver_count",
        "last_status",
        "version_string",
        "No_Err",
        "DataOnFaces",
    ]:
        assert getattr(zorvane, name) is getattr(lib, name)


@pytest.mark.parametrize(
    "name, doc",
    [
        ("version_string", "version_string()\nReturns MDAL version"),
        ("last_status", "last_status()\nReturns last status message"),
        ("driver_count", "driver_count()\nReturns count of registed MDAL drivers"),
        ("drivers", "drivers()\nReturns the list of Drivers"),
    ],
)
def test_functions_have_their_docstrings_and_take_no_arguments(name, doc):
    function = getattr(lib, name)
    assert function.__doc__ == doc
    assert function.__module__ == "zorvane.libzorvanepython"
    with pytest.raises(TypeError):
        function(1)
    with pytest.raises(TypeError):
        function(x=1)


def test_version_string_is_text():
    assert isinstance(lib.version_string(), str) and lib.version_string()


def test_drivers_lists_every_driver_in_index_order():
    listed = lib.drivers()
    assert len(listed) == lib.driver_count() > 0
    assert [d.name for d in listed] == [lib.Driver(i).name for i in range(lib.driver_count())]
    assert "PLY" in [d.name for d in listed]
    assert listed[0] is not lib.drivers()[0]  # nothing is cached


def test_last_status_reads_without_resetting():
    lib.Driver("PLY")  # a call that records nothing
    lib.PyMesh()  # resets the status
    assert lib.last_status() is MDAL_Status.No_Err
    assert not lib.last_status()
    with pytest.raises(ValueError, match="Err_FileNotFound"):
        lib.PyMesh("/nonexistent/zorvane/mesh.ply")
    assert lib.last_status() is MDAL_Status.Err_FileNotFound
    assert lib.last_status() == 2
    assert lib.last_status() is MDAL_Status.Err_FileNotFound


@pytest.mark.parametrize("enumeration, names", [(MDAL_DataLocation, LOCATIONS), (MDAL_Status, STATUSES)])
def test_enumerations_are_int_enums_bound_by_member_name(enumeration, names):
    assert issubclass(enumeration, enum.IntEnum)
    assert [m.name for m in enumeration] == names
    assert [m.value for m in enumeration] == list(range(len(names)))
    for member in enumeration:
        assert getattr(lib, member.name) is member
    with pytest.raises(ValueError):
        enumeration(len(names))


def test_enumeration_members_behave_as_integers():
    assert MDAL_Status.No_Err == 0 and not MDAL_Status.No_Err
    assert all(member for member in list(MDAL_Status)[1:])
    assert MDAL_DataLocation(4) is lib.DataOnEdges
    assert MDAL_Status["Err_MissingDriver"] == 8
    assert isinstance(MDAL_Status.Err_UnknownFormat, int)
    from zorvane.libzorvanepython import DataOnFaces

    assert DataOnFaces is MDAL_DataLocation.DataOnFaces


def test_importing_twice_gives_the_same_module(run_python):
    result = run_python("""
        import importlib, zorvane.libzorvanepython as a
        b = importlib.import_module("zorvane.libzorvanepython")
        print(a is b)
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "True"


def test_classes_have_no_instance_dict_and_refuse_pickling():
    import copy
    import pickle

    for instance in [lib.Driver(0), lib.PyMesh()]:
        assert not hasattr(instance, "__dict__")
        with pytest.raises(TypeError, match="no default __reduce__ due to non-trivial __cinit__"):
            pickle.dumps(instance)
        with pytest.raises(TypeError, match="no default __reduce__ due to non-trivial __cinit__"):
            copy.copy(instance)
        with pytest.raises(TypeError, match="no default __reduce__ due to non-trivial __cinit__"):
            instance.__setstate__({})


def test_classes_can_be_subclassed():
    class MyMesh(lib.PyMesh):
        pass

    class MyDriver(lib.Driver):
        pass

    assert MyMesh().vertex_count == 0
    assert MyDriver(0).name == lib.Driver(0).name
    assert lib.PyMesh(MyDriver("PLY")).driver_name == "PLY"


@pytest.mark.parametrize(
    "array_module, context",
    [
        (None, ModuleNotFoundError.__name__),
        ("_ARRAY_API = 5\n", "_ARRAY_API is not PyCapsule object"),
        ("", "_ARRAY_API not found"),
    ],
)
def test_numpy_c_api_failure_stops_the_import(tmp_path, run_python, array_module, context):
    # A stand-in numpy package that imports fine but offers no usable array C API.
    fake = tmp_path / "fake" / "numpy"
    (fake / "_core").mkdir(parents=True)
    (fake / "__init__.py").write_text("")
    (fake / "_core" / "__init__.py").write_text("")
    if array_module is not None:
        (fake / "_core" / "_multiarray_umath.py").write_text(array_module)
    result = run_python(
        """
        import sys
        sys.path.insert(0, %r)
        try:
            import zorvane.libzorvanepython
        except ImportError as error:
            print(type(error).__name__, "|", error, "|", type(error.__context__).__name__, error.__context__)
    """
        % str(tmp_path / "fake")
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("ImportError | numpy.core.multiarray failed to import | ")
    assert context in result.stdout
