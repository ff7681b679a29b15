"""How the command reports a file it cannot use: one exception type, one message shape."""

# A line for each status a user meets on the command line, so the message says what to do.
_EXPLANATIONS = {
    "Err_NotEnoughMemory": "not enough memory",
    "Err_FileNotFound": "no such file",
    "Err_UnknownFormat": "no driver reads this file",
    "Err_IncompatibleMesh": "the file does not fit the mesh",
    "Err_InvalidData": "the file holds invalid data",
    "Err_IncompatibleDataset": "the results do not fit the mesh",
    "Err_IncompatibleDatasetGroup": "the results do not fit the mesh",
    "Err_MissingDriver": "no driver of that name",
    "Err_MissingDriverCapability": "the driver cannot do that",
    "Err_FailToWriteToDisk": "the file could not be written",
    "Err_UnsupportedElement": "the file holds elements the driver does not support",
    "Warn_InvalidElements": "the file holds invalid elements",
    "Warn_ElementWithInvalidNode": "an element refers to a vertex that does not exist",
    "Warn_ElementNotUnique": "two elements share an id",
    "Warn_NodeNotUnique": "two vertices share an id",
    "Warn_MultipleMeshesInFile": "the file holds several meshes",
}


class FileFailure(Exception):
    """A file the command cannot read or write: exit status 1, the file, the status and why."""

    def __init__(self, path, status, detail=None):
        self.path = str(path)
        self.status = status
        self.detail = detail or _EXPLANATIONS.get(status, "")
        super().__init__(self.message())

    def message(self):
        text = "%s: %s" % (self.path, self.status)
        return "%s (%s)" % (text, self.detail) if self.detail else text


def failure_from(path, error):
    """The FileFailure of a ValueError the module raised: its message is the status name, and its
    notes, when there are any, hold the engine's own words about the file."""
    notes = getattr(error, "__notes__", None)
    return FileFailure(path, str(error), "; ".join(notes) if notes else None)


class UsageFailure(Exception):
    """Arguments that cannot work whatever the files hold: exit status 2, as argparse gives."""
