"""Opening the mesh a subcommand works on, with the results files given beside it."""

import pathlib

import zorvane

from .failures import FileFailure, failure_from


def _require_file(path):
    if not pathlib.Path(path).exists():
        raise FileFailure(path, "Err_FileNotFound")
    if not pathlib.Path(path).is_file():
        raise FileFailure(path, "Err_FileNotFound", "not a file")


def mesh_name_of(uri):
    """The mesh-name part of a mesh URI (DRIVER:"path":name), or None when it names none."""
    pieces = uri.rsplit('"', 1)
    return pieces[1][1:] or None if len(pieces) == 2 and pieces[1].startswith(":") else None


def open_source(path):
    """The Datasource of an existing file and the URIs of its meshes; FileFailure when none."""
    _require_file(path)
    try:
        source = zorvane.Datasource(str(path))
        uris = [uri for uri in source.meshes if uri]
    except (ValueError, OSError):  # no driver's filters know the suffix either
        raise FileFailure(path, "Err_UnknownFormat") from None
    if not uris:
        status = zorvane.last_status()
        raise FileFailure(path, status.name if status else "Err_UnknownFormat")
    return source, uris


def pick_mesh_uri(path, uris, mesh_name):
    """The URI of the mesh called `mesh_name` (the first mesh when None)."""
    if mesh_name is None:
        return uris[0]
    for uri in uris:
        if mesh_name_of(uri) == mesh_name:
            return uri
    names = ", ".join(repr(mesh_name_of(uri)) for uri in uris if mesh_name_of(uri)) or "none named"
    raise FileFailure(path, "Err_IncompatibleMesh", "no mesh named %r; meshes: %s" % (mesh_name, names))


def load_mesh(path, uri):
    try:
        return zorvane.PyMesh(uri)
    except ValueError as error:
        raise failure_from(path, error) from None


def attach_results(mesh, dataset_files):
    """Reads each results file onto `mesh`; returns the groups each one added, in order."""
    added = []
    for results in dataset_files:
        _require_file(results)
        try:
            added.append(mesh.load_datasets(str(results)))
        except ValueError as error:
            raise failure_from(results, error) from None
    return added


def open_mesh(path, mesh_name=None, dataset_files=()):
    """(Datasource, mesh URIs, loaded PyMesh) of `path` with the results files read onto it."""
    source, uris = open_source(path)
    mesh = load_mesh(path, pick_mesh_uri(path, uris, mesh_name))
    attach_results(mesh, dataset_files)
    return source, uris, mesh


def find_group(mesh, name, path):
    """The group called `name`; FileFailure listing the names there are when none is."""
    group = mesh.group(name)
    if group is None:
        names = ", ".join(repr(g.name) for g in mesh.groups) or "none"
        raise FileFailure(path, "Err_IncompatibleDatasetGroup", "no group named %r; groups: %s" % (name, names))
    return group
