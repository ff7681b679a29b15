"""zorvane: MDAL meshes and their dataset groups as NumPy structured arrays."""

import logging as _logging
import os as _os

# The engine's messages go to this logger; as a library, it prints nothing unless the program
# configures logging (a failure raises anyway, with the engine's message as its note).
_logging.getLogger(__name__).addHandler(_logging.NullHandler())


def _has_extension(folder):
    return any(name.startswith("libzorvanepython.") for name in _os.listdir(folder))


try:
    from . import libzorvanepython  # noqa: F401  (the package's classes come from it, below)
except ImportError:
    # Imported from a source checkout (Python started in the repository root): the extension
    # is in the development build that `make build` lays out, not beside this file.
    _here = _os.path.dirname(_os.path.abspath(__file__))
    _built = _os.path.join(_here, _os.pardir, "build", "python", "zorvane")
    if _os.path.isfile(_os.path.join(_built, "__init__.py")):
        __path__.append(_os.path.abspath(_built))
        from . import libzorvanepython  # noqa: F401
    elif not _has_extension(_here):
        raise ImportError(
            "zorvane's extension module is not built: run `make build` in %s, then use its "
            ".venv/bin/python (or install the package with `pip install .`)" % _os.path.dirname(_here)
        ) from None
    else:
        raise  # the extension is there but cannot be loaded: that error says why
from .libzorvanepython import (  # noqa: E402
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

from .plotting import plot  # noqa: E402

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
