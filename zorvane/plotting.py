"""zorvane.plot: a map of a mesh coloured by one dataset of a group, drawn with matplotlib."""

import datetime
import re

import numpy as np

PLOT_EXTRA_MESSAGE = (
    "zorvane.plot needs matplotlib, which zorvane installs only with its 'plot' extra: "
    "pip install 'zorvane[plot]' (or pip install matplotlib)"
)

_ON_VERTICES, _ON_FACES, _ON_VOLUMES, _ON_EDGES = 1, 2, 3, 4
_MOST_ARROWS = 400


def _pyplot():
    try:
        import matplotlib.pyplot as pyplot
    except ImportError as error:
        raise ImportError(PLOT_EXTRA_MESSAGE) from error
    return pyplot


def _face_corners(faces):
    """(vertex counts, 2-D array of vertex indices, one row a face) of a face array."""
    counts = faces["Vertices"].astype(np.intp)
    width = len(faces.dtype.names) - 1
    corners = (
        np.stack([faces["V%d" % k] for k in range(width)], axis=1).astype(np.intp)
        if width
        else np.zeros((len(faces), 0), dtype=np.intp)
    )
    return counts, corners


def _fan_triangles(counts, corners):
    """Triangles covering every face (a fan from its first vertex) and the face each belongs to."""
    triangles, owners = [], []
    for k in range(1, corners.shape[1] - 1):
        has = counts > k + 1
        triangles.append(np.stack([corners[has, 0], corners[has, k], corners[has, k + 1]], axis=1))
        owners.append(np.nonzero(has)[0])
    if not triangles:
        return np.zeros((0, 3), dtype=np.intp), np.zeros(0, dtype=np.intp)
    return np.concatenate(triangles), np.concatenate(owners)


def _polygons(xy, counts, corners):
    """(faces, most vertices, 2) array of the faces' outlines; a face of fewer vertices repeats its
    last one, a zero-length side, so that one array holds them all."""
    slots = np.arange(corners.shape[1])[None, :]
    last = corners[np.arange(len(counts)), np.maximum(counts, 1) - 1][:, None] if len(counts) else corners[:, :1]
    return xy[np.where(slots < counts[:, None], corners, last)]


def _centres(xy, counts, corners):
    """The mean of each face's vertices, without a Python loop over the faces."""
    used = np.arange(corners.shape[1])[None, :] < counts[:, None]
    points = xy[np.where(used, corners, 0)] * used[:, :, None]
    return points.sum(axis=1) / np.maximum(counts, 1)[:, None]


def _values(group, index):
    """(magnitudes, U, V or None) of dataset `index`; vectors give their magnitude and components."""
    data = group.data(index)
    u = np.asarray(data["U"], dtype=float)
    if "V" not in data.dtype.names:
        return u, u, None
    v = np.asarray(data["V"], dtype=float)
    return np.hypot(u, v), u, v


def _volume_values_on_faces(group, index, values):
    """The value of each face's top volume (the first one of its column)."""
    _, _, face_to_volume = group.volumetric(index)
    first = np.asarray(face_to_volume["value"], dtype=np.intp)
    return values[np.clip(first, 0, max(len(values) - 1, 0))] if len(values) else np.full(len(first), np.nan)


def axis_labels(projection):
    """Axis labels in the units of the mesh's CRS (metres, feet, degrees), or plain x and y."""
    text = (projection or "").strip()
    upper = text.upper()
    if not text:
        return "x", "y"
    if (
        upper in ("EPSG:4326", "EPSG:4258", "EPSG:4269", "CRS:84")
        or "+PROJ=LONGLAT" in upper
        or (upper.startswith(("GEOGCS", "GEOGCRS", "GEODCRS")))
    ):
        return "longitude (°)", "latitude (°)"
    if re.fullmatch(r"EPSG:(32[67]\d\d|258\d\d|269\d\d|3857)", upper):
        return "easting (m)", "northing (m)"  # UTM zones and web Mercator
    units = re.findall(r'(?:UNIT|LENGTHUNIT)\["([^"]+)"', text)
    if "+UNITS=M" in upper or (units and units[-1].lower() in ("metre", "meter", "metres", "meters")):
        return "easting (m)", "northing (m)"
    if "+UNITS=FT" in upper or "+UNITS=US-FT" in upper or (units and "foot" in units[-1].lower()):
        return "easting (ft)", "northing (ft)"
    return "x", "y"


def time_label(group, index):
    """'2.5 h' after the first step, with the date when the group has a reference time."""
    hours = group.dataset_time(index)
    label = "%g h" % hours
    reference = group.reference_time
    if reference:
        try:
            moment = datetime.datetime.fromisoformat(reference.strip().replace("Z", "+00:00"))
            label += " (%s)" % (moment + datetime.timedelta(hours=hours)).isoformat(sep=" ")
        except (ValueError, OverflowError):
            pass
    return label


def _units(group):
    metadata = group.metadata
    raw = metadata.get(b"units") if isinstance(metadata, dict) else None
    return raw.decode("utf-8", "replace") if raw else None


def _figure_size(extent, width=8.0):
    """A figure as wide as `width` whose height fits the mesh's shape, so that the map, drawn to
    scale, fills it and the colour bar beside it is as tall as the map."""
    min_x, max_x, min_y, max_y = extent
    span_x, span_y = max_x - min_x, max_y - min_y
    aspect = span_y / span_x if span_x > 0 and span_y > 0 else 0.6
    return width, min(max(0.8 * width * aspect + 1.2, 2.5), 8.0)


def _arrows(ax, xy, u, v, mask):
    keep = np.nonzero(~mask)[0]
    step = max(1, len(keep) // _MOST_ARROWS)
    keep = keep[::step]
    if len(keep):
        ax.quiver(xy[keep, 0], xy[keep, 1], u[keep], v[keep], color="black", alpha=0.7, zorder=3)


def plot(mesh, group, index=0, ax=None, **kwargs):
    """Draws `mesh` coloured by dataset `index` of `group` on `ax` (a new figure's axes when None)
    and returns the matplotlib artist (a ScalarMappable, ready for a colour bar).

    `group` is a DatasetGroup of the mesh, or its name or position. Values on vertices are shaded
    between vertices; values on faces fill each face; values on volumes show each face's top
    volume; values on edges colour the edges. Vector values are drawn as their magnitude with
    arrows. A colour bar (labelled with the units when the group has them), axis labels in the
    CRS's units and a title with the group's name and time are added. Other keyword arguments
    (cmap, vmin, vmax, ...) go to the matplotlib call that draws the values. Needs matplotlib:
    pip install 'zorvane[plot]'.
    """
    pyplot = _pyplot()
    from matplotlib.collections import LineCollection, PolyCollection
    from matplotlib.ticker import MaxNLocator
    from matplotlib.tri import Triangulation

    if not hasattr(group, "data"):
        found = mesh.group(group)
        if found is None:
            raise ValueError("the mesh has no group %r" % (group,))
        group = found
    if not 0 <= index < group.dataset_count:
        raise IndexError("dataset index %d out of range: the group has %d" % (index, group.dataset_count))
    figsize = kwargs.pop("figsize", None) or _figure_size(mesh.extent)
    if ax is None:
        _, ax = pyplot.subplots(figsize=figsize, layout="constrained")
    vertices = mesh.vertices
    xy = np.stack([vertices["X"], vertices["Y"]], axis=1).astype(float)
    counts, corners = _face_corners(mesh.faces)
    magnitude, u, v = _values(group, index)
    location = int(group.location)
    kwargs.setdefault("cmap", "viridis")

    if location == _ON_VERTICES and len(counts):
        if np.isfinite(magnitude).any():  # the colour range of the values, not of the NaNs filled below
            kwargs.setdefault("vmin", np.nanmin(magnitude))
            kwargs.setdefault("vmax", np.nanmax(magnitude))
        triangles, _ = _fan_triangles(counts, corners)
        triangulation = Triangulation(xy[:, 0], xy[:, 1], triangles)
        triangulation.set_mask(np.isnan(magnitude)[triangles].any(axis=1))
        artist = ax.tripcolor(triangulation, np.nan_to_num(magnitude), shading="gouraud", **kwargs)
        arrow_points, arrow_mask = xy, np.isnan(magnitude)
    elif location in (_ON_FACES, _ON_VOLUMES) and len(counts):
        if location == _ON_VOLUMES:
            magnitude = _volume_values_on_faces(group, index, magnitude)
            u = v = None
        # Faces stroked in their own colour without antialiasing: no seams of background between them.
        kwargs.setdefault("edgecolors", "face")
        kwargs.setdefault("linewidths", 0.6)
        kwargs.setdefault("antialiaseds", False)
        artist = PolyCollection(_polygons(xy, counts, corners), array=np.ma.masked_invalid(magnitude), **kwargs)
        ax.add_collection(artist)
        arrow_points, arrow_mask = _centres(xy, counts, corners), np.isnan(magnitude)
    elif location == _ON_EDGES or (location == _ON_VERTICES and mesh.edge_count):
        edges = mesh.edges
        segments = np.stack([xy[edges["START"]], xy[edges["END"]]], axis=1)
        if location == _ON_VERTICES:  # an edge mesh with values on its vertices: each edge the mean of its ends
            magnitude = (magnitude[edges["START"]] + magnitude[edges["END"]]) / 2
            u = v = None
        artist = LineCollection(segments, array=np.ma.masked_invalid(magnitude), linewidths=2, **kwargs)
        ax.add_collection(artist)
        arrow_points, arrow_mask = segments.mean(axis=1), np.isnan(magnitude)
    else:
        artist = ax.scatter(xy[:, 0], xy[:, 1], c=magnitude, **kwargs)
        arrow_points, arrow_mask = xy, np.isnan(magnitude)

    if v is not None and len(arrow_points) == len(v):
        _arrows(ax, arrow_points, u, v, arrow_mask)
    ax.autoscale_view()
    ax.set_aspect("equal", adjustable="box")
    # Map coordinates in full, not as offsets from a corner; few ticks, so long numbers fit.
    ax.ticklabel_format(useOffset=False, style="plain")
    for axis in (ax.xaxis, ax.yaxis):
        axis.set_major_locator(MaxNLocator(nbins=4, steps=[1, 2, 5, 10]))
    x_label, y_label = axis_labels(mesh.projection)
    ax.set_xlabel(x_label)
    ax.set_ylabel(y_label)
    units = _units(group)
    kind = "" if group.has_scalar else " (magnitude)"
    ax.figure.colorbar(artist, ax=ax, label=group.name + kind + (" [%s]" % units if units else ""))
    ax.set_title("%s at %s" % (group.name, time_label(group, index)))
    return artist
