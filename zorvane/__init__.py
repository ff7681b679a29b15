"""zorvane: MDAL meshes and their dataset groups as NumPy structured arrays."""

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
    *(member.name for member in (*MDAL_DataLocation, *MDAL_Status)),
]
