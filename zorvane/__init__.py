"""zorvane: MDAL meshes and their dataset groups as NumPy structured arrays."""

try:
    from . import libzorvanepython
except ImportError:
    # Imported from a source checkout (Python started in the repository root): the extension
    # is in the development build that `make build` lays out, not beside this file.
    import os as _os

    _built = _os.path.join(_os.path.dirname(__file__), _os.pardir, "build", "python", "zorvane")
    if not _os.path.isfile(_os.path.join(_built, "__init__.py")):
        raise
    __path__.append(_os.path.abspath(_built))
    from . import libzorvanepython
from .libzorvanepython import (
    Datasource,
    DatasetGroup,
    Driver,
    MDAL_DataLocation,
    MDAL_Status,
    PyMesh,
    driver_count,
    drivers,
    last_status,
    version_string,
)

from .plotting import plot

# The enumeration members are module-level names of the extension too (No_Err, DataOnFaces, ...).
globals().update({member.name: member for member in (*MDAL_DataLocation, *MDAL_Status)})

__all__ = [
    "Datasource",
    "DatasetGroup",
    "Driver",
    "MDAL_DataLocation",
    "MDAL_Status",
    "PyMesh",
    "driver_count",
    "drivers",
    "last_status",
    "version_string",
    "plot",
    *(member.name for member in (*MDAL_DataLocation, *MDAL_Status)),
]
