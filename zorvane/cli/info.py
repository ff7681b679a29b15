"""zorvane info: what a mesh file holds, as text or as one JSON document."""

import argparse
import json

from .describe import mesh_summary
from .opening import open_mesh

HELP = "show a mesh's driver, geometry, CRS, metadata and dataset groups"

DESCRIPTION = """\
Shows the driver, the meshes in the file, the counts, extent, CRS and metadata of one mesh, and for
each dataset group its location, kind, time steps, range and units. Results files (such as DAT
files beside a 2DM) given after FILE are read onto the mesh first.

The JSON document (--json) has the keys: file, meshes, mesh, driver {name, long_name},
vertex_count, face_count, edge_count, largest_face, extent {min_x, max_x, min_y, max_y}, crs,
metadata, and groups, a list of {name, location, kind, driver, uri, temporal, times {count,
first_hours, last_hours, reference_time, first, last}, range {min, max}, units, metadata}.
Times are in hours; first and last are ISO 8601 dates when the group has a reference time. A
value the file does not give is null."""


def add_parser(subcommands):
    parser = subcommands.add_parser(
        "info", help=HELP, description=DESCRIPTION, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("file", metavar="FILE", help="the mesh file")
    parser.add_argument("dataset_files", metavar="DATASET_FILE", nargs="*", help="results files to read onto the mesh")
    parser.add_argument("--mesh", metavar="NAME", help="the mesh to show, in a file of several (default: the first)")
    parser.add_argument("--json", action="store_true", help="print one JSON document instead of text")
    parser.set_defaults(run=run)


def run(args, out):
    _, uris, mesh = open_mesh(args.file, args.mesh, args.dataset_files)
    summary = mesh_summary(args.file, uris, mesh)
    if args.json:
        json.dump(summary, out, indent=2, ensure_ascii=False)
        out.write("\n")
    else:
        out.write(format_text(summary))
    return 0


def _hours(value):
    return "-" if value is None else "%g h" % value


def _range(summary):
    low, high = summary["min"], summary["max"]
    return "-" if low is None and high is None else "%s .. %s" % (_num(low), _num(high))


def _num(value):
    return "nan" if value is None else "%.10g" % value


def _metadata_lines(metadata, indent):
    return ["%s%s = %s" % (indent, key, value) for key, value in metadata.items()]


def _time_line(times):
    if not times["count"]:
        return "no time steps"
    text = "%d time step%s, %s" % (times["count"], "" if times["count"] == 1 else "s", _hours(times["first_hours"]))
    if times["count"] > 1:
        text += " to %s" % _hours(times["last_hours"])
    if times["first"]:
        text += " (%s" % times["first"] + (" to %s)" % times["last"] if times["count"] > 1 else ")")
    return text


def format_text(summary):
    extent = summary["extent"]
    driver = summary["driver"]
    lines = [
        "File:      %s" % summary["file"],
        "Driver:    %s" % driver["name"] + (" (%s)" % driver["long_name"] if driver["long_name"] else ""),
        "Meshes:    %s" % "\n           ".join(summary["meshes"]),
        "Vertices:  %d" % summary["vertex_count"],
        "Faces:     %d" % summary["face_count"]
        + (" (up to %d vertices each)" % summary["largest_face"] if summary["face_count"] else ""),
        "Edges:     %d" % summary["edge_count"],
        "Extent:    x %s .. %s, y %s .. %s" % tuple(_num(extent[k]) for k in ("min_x", "max_x", "min_y", "max_y")),
        "CRS:       %s" % (summary["crs"] or "-"),
    ]
    lines += ["Metadata:"] + _metadata_lines(summary["metadata"], "  ") if summary["metadata"] else ["Metadata:  -"]
    lines.append("Groups:    %d" % len(summary["groups"]))
    for group in summary["groups"]:
        lines.append("  %s" % group["name"])
        lines.append("    %s on %s, %s" % (group["kind"], group["location"], _time_line(group["times"])))
        if group["times"]["reference_time"]:
            lines.append("    reference time %s" % group["times"]["reference_time"])
        lines.append("    range %s%s" % (_range(group["range"]), " " + group["units"] if group["units"] else ""))
        # The group's name is also a metadata key of every group: shown once, above.
        lines += _metadata_lines({k: v for k, v in group["metadata"].items() if k != "name"}, "    ")
    return "\n".join(lines) + "\n"
