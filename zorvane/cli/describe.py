"""What `info` reports about a mesh and its groups, as plain data (the JSON document is this)."""

import datetime
import math

import zorvane

from .opening import mesh_name_of

# The names the report gives data locations, by MDAL_DataLocation value.
LOCATION_NAMES = {1: "vertices", 2: "faces", 3: "volumes", 4: "edges"}


def location_name(location):
    return LOCATION_NAMES.get(int(location), "invalid")


def number(value):
    """A float for JSON: None for NaN and the infinities, which JSON has no words for."""
    value = float(value)
    return value if math.isfinite(value) else None


def decode(raw):
    return raw.decode("utf-8", errors="replace") if isinstance(raw, bytes) else str(raw)


def metadata_dict(raw):
    """Metadata as str to str; the module hands it out as bytes (an array when there is none)."""
    return {decode(key): decode(value) for key, value in raw.items()} if isinstance(raw, dict) else {}


def reference_datetime(text):
    """The reference time as a datetime, or None when the group has none the parser reads."""
    if not text:
        return None
    try:
        return datetime.datetime.fromisoformat(text.strip().replace("Z", "+00:00"))
    except ValueError:
        return None


def absolute_time(reference, hours):
    """ISO 8601 text of `hours` after `reference`, or None without a usable reference time."""
    if reference is None or hours is None:
        return None
    try:
        return (reference + datetime.timedelta(hours=hours)).isoformat()
    except OverflowError:
        return None


def time_steps(group):
    """Count, first and last time (hours, and as dates when the group has a reference time)."""
    count = group.dataset_count
    first = number(group.dataset_time(0)) if count else None
    last = number(group.dataset_time(count - 1)) if count else None
    reference_text = group.reference_time or None
    reference = reference_datetime(reference_text)
    return {
        "count": count,
        "first_hours": first,
        "last_hours": last,
        "reference_time": reference_text,
        "first": absolute_time(reference, first),
        "last": absolute_time(reference, last),
    }


def group_summary(group):
    metadata = metadata_dict(group.metadata)
    minimum, maximum = group.minmax
    return {
        "name": group.name,
        "location": location_name(group.location),
        "kind": "scalar" if group.has_scalar else "vector",
        "driver": group.driver_name,
        "uri": group.uri,
        "temporal": bool(group.is_temporal),
        "times": time_steps(group),
        "range": {"min": number(minimum), "max": number(maximum)},
        "units": metadata.get("units") or None,
        "metadata": metadata,
    }


def driver_summary(name):
    """The mesh's driver by short name, with its long name (empty when no such driver exists)."""
    for driver in zorvane.drivers():
        if driver.name == name:
            return {"name": name, "long_name": driver.long_name}
    return {"name": name, "long_name": ""}


def mesh_summary(path, uris, mesh):
    min_x, max_x, min_y, max_y = mesh.extent
    return {
        "file": str(path),
        "meshes": uris,
        "mesh": mesh_name_of(mesh.uri),
        "driver": driver_summary(mesh.driver_name),
        "vertex_count": mesh.vertex_count,
        "face_count": mesh.face_count,
        "edge_count": mesh.edge_count,
        "largest_face": mesh.largest_face,
        "extent": {"min_x": number(min_x), "max_x": number(max_x), "min_y": number(min_y), "max_y": number(max_y)},
        "crs": mesh.projection or None,
        "metadata": metadata_dict(mesh.metadata),
        "groups": [group_summary(group) for group in mesh.groups],
    }
