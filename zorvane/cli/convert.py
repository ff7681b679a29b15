"""zorvane convert: a mesh and its groups written in another format.

Groups go into the output file when its driver can hold them, otherwise into a results file of
their own beside it (a DAT file beside a 2DM, say). Groups no driver can write are reported as
skipped; after writing, the output is read back and every group whose time steps did not all
arrive is reported too, so nothing is lost without a word.
"""

import pathlib
import re
import sys
import tempfile

import numpy as np

import zorvane

from .describe import location_name, metadata_dict
from .failures import FileFailure, UsageFailure, failure_from
from .opening import attach_results, load_mesh, open_mesh, open_source
from .progress import progress_bar

HELP = "write a mesh and its dataset groups with another driver"

DATA_ON_VOLUMES = 3


def add_parser(subcommands):
    parser = subcommands.add_parser(
        "convert", help=HELP, description=HELP.capitalize() + ". " + __doc__.split("\n\n", 1)[1].replace("\n", " ")
    )
    parser.add_argument("input", metavar="IN", help="the mesh file to read")
    parser.add_argument("output", metavar="OUT", help="the mesh file to write (replaced if it exists)")
    parser.add_argument("--driver", metavar="D", help="the driver that writes OUT (default: from OUT's suffix)")
    parser.add_argument("--mesh", metavar="NAME", help="the mesh to convert, in a file of several (default: the first)")
    parser.add_argument(
        "--datasets", metavar="FILE", nargs="+", default=[], help="results files to read onto the mesh before writing"
    )
    parser.add_argument("--groups", metavar="NAME", nargs="+", help="write only these groups (default: all)")
    parser.add_argument("-q", "--quiet", action="store_true", help="no progress bar and no report of what was written")
    parser.set_defaults(run=run)


def writer_for(output, driver_name):
    """The Driver that writes OUT: the one named, or the first mesh writer whose filters hold its suffix."""
    writers = [driver for driver in zorvane.drivers() if driver.save_mesh_capability]
    if driver_name is not None:
        for driver in zorvane.drivers():
            if driver.name == driver_name:
                if not driver.save_mesh_capability:
                    raise UsageFailure(
                        "driver %s cannot write meshes; writers: %s" % (driver_name, ", ".join(d.name for d in writers))
                    )
                return driver
        raise UsageFailure("no driver named %r; writers: %s" % (driver_name, ", ".join(d.name for d in writers)))
    suffix = pathlib.Path(output).suffix.lower()
    for driver in writers:
        patterns = [pattern.strip().lower() for pattern in driver.filters.split(";;")]
        if suffix and "*" + suffix in patterns:
            return driver
    raise UsageFailure(
        "no driver writes %r files; name one with --driver (writers: %s)"
        % (suffix or output, ", ".join(d.name for d in writers))
    )


def _results_writer(location):
    """The first driver of results files that holds values at `location`: one that neither reads
    nor writes meshes (a DAT driver), since a driver of meshes (FLO-2D, say) writes results only
    into files of its own mesh format."""
    for driver in zorvane.drivers():
        if (
            not driver.save_mesh_capability
            and not driver.mesh_load_capability
            and driver.write_datasets_suffix
            and driver.write_dataset_capability(location)
        ):
            return driver
    return None


def _safe_file_part(name):
    return re.sub(r"[^\w.-]+", "_", name).strip("_") or "group"


def plan_group(group, writer, output, keeps_series, taken_files):
    """(driver name, file) that will hold `group`, or a str saying why no driver can.

    The output file holds the group when its driver writes values at the group's location and,
    for a time series, keeps every step (`keeps_series(location)`); otherwise a results file
    beside it does (OUT_<group>.dat, say; `taken_files` keeps two groups out of one file)."""
    location = int(group.location)
    in_mesh_file = writer.write_dataset_capability(location)
    if in_mesh_file and (group.dataset_count <= 1 or keeps_series(location)):
        return writer.name, str(output)
    results = _results_writer(location)
    if results is None:
        if in_mesh_file:
            return writer.name, str(output)  # the read-back check reports the steps left out
        return "no driver writes values on %s beside a %s mesh" % (location_name(location), writer.name)
    output = pathlib.Path(output)
    stem, number = "%s_%s" % (output.stem, _safe_file_part(group.name)), 1
    side_file = output.with_name("%s.%s" % (stem, results.write_datasets_suffix))
    while str(side_file) in taken_files:
        number += 1
        side_file = output.with_name("%s_%d.%s" % (stem, number, results.write_datasets_suffix))
    taken_files.add(str(side_file))
    return results.name, str(side_file)


class SeriesProbe:
    """Whether a driver's mesh files keep more than one time step at a location, found out once
    per location by writing a one-triangle mesh with a two-step group into a scratch folder."""

    def __init__(self, writer):
        self.writer = writer
        self.answers = {}

    def __call__(self, location):
        if location not in self.answers:
            self.answers[location] = self._probe(location)
        return self.answers[location]

    def _probe(self, location):
        count = {1: 3, 2: 1, 4: 1}.get(location)  # values on the probe's vertices, face or edge
        if count is None:
            return False
        with tempfile.TemporaryDirectory() as scratch:
            suffix = self.writer.filters.split(";;")[0].split()[0].lstrip("*") if self.writer.filters else ""
            path = str(pathlib.Path(scratch) / ("probe" + suffix))
            try:
                mesh = zorvane.Datasource(path, self.writer.name).add_mesh()
                mesh.vertices = np.array(
                    [(0, 0, 0), (1, 0, 0), (0, 1, 0)], dtype=[("X", "f8"), ("Y", "f8"), ("Z", "f8")]
                )
                mesh.faces = np.array(
                    [(3, 0, 1, 2)], dtype=[("Vertices", "u4"), ("V0", "u4"), ("V1", "u4"), ("V2", "u4")]
                )
                mesh.edges = np.array([(0, 1)], dtype=[("START", "u4"), ("END", "u4")])
                mesh.save()
                group = mesh.add_group("probe", location=location, file=path, driver=self.writer.name)
                for time in (0.0, 1.0):
                    group.add_data(np.full(count, time, dtype=[("U", "f8")]), time)
                group.save()
                again = zorvane.Datasource(path).load()
                probe = again.group("probe")
                return probe is not None and probe.dataset_count == 2
            except (ValueError, TypeError, IndexError):
                return False


def select_groups(mesh, names, path):
    if names is None:
        return mesh.groups
    groups = []
    for name in names:
        group = mesh.group(name)
        if group is None:
            have = ", ".join(repr(g.name) for g in mesh.groups) or "none"
            raise FileFailure(path, "Err_IncompatibleDatasetGroup", "no group named %r; groups: %s" % (name, have))
        groups.append(group)
    return groups


def write_mesh(mesh, writer, output):
    target = zorvane.Datasource(str(output), writer.name).add_mesh()
    try:
        target.deep_copy(mesh)
        for key, value in metadata_dict(mesh.metadata).items():
            target.add_metadata(key, value)
        target.save()
    except ValueError as error:
        raise failure_from(output, error) from None
    return target


def write_group(target, group, driver_name, file, bar):
    copy = target.add_group(
        group.name, location=int(group.location), vector=not group.has_scalar, file=file, driver=driver_name
    )
    if group.reference_time:
        copy.reference_time = group.reference_time
    for key, value in metadata_dict(group.metadata).items():
        if key != "name":
            copy.add_metadata(key, value)
    for index in range(group.dataset_count):
        if int(group.location) == DATA_ON_VOLUMES:
            level_counts, level_values, _ = group.volumetric(index)
            copy.add_volumetric(group.data(index), level_counts, level_values, group.dataset_time(index))
        else:
            copy.add_data(group.data(index), group.dataset_time(index))
        bar.update(1)
    copy.save()
    return copy.uri or file  # a DAT writer may rename the file (values on faces: _els)


def read_back(output, results_files=()):
    """The written output (mesh file and results files), loaded again."""
    _, uris = open_source(output)
    mesh = load_mesh(output, uris[0])
    attach_results(mesh, results_files)
    return mesh


def same_group(first, second):
    """The two groups hold the same values at the same place and times."""
    if second is None or int(first.location) != int(second.location) or first.dataset_count != second.dataset_count:
        return False
    for index in range(first.dataset_count):
        a, b = first.data(index), second.data(index)
        if (
            a.dtype.names != b.dtype.names
            or a.shape != b.shape
            or first.dataset_time(index) != second.dataset_time(index)
        ):
            return False
        if not all(np.array_equal(a[name], b[name], equal_nan=True) for name in a.dtype.names):
            return False
    return True


def _refuse_writing_over_an_input(args):
    output = pathlib.Path(args.output)
    for given in [args.input, *args.datasets]:
        if output.exists() and pathlib.Path(given).exists() and output.samefile(given):
            raise UsageFailure("OUT is %s, which the conversion reads; write to another file" % given)


def run(args, out):
    _refuse_writing_over_an_input(args)
    _, uris, mesh = open_mesh(args.input, args.mesh, args.datasets)
    writer = writer_for(args.output, args.driver)
    groups = select_groups(mesh, args.groups, args.input)
    target = write_mesh(mesh, writer, args.output)

    # Groups the written mesh file already gives back (a bed elevation made from the vertices'
    # Z, say) need no copy of their own.
    derived = read_back(args.output)
    from_geometry = [group for group in groups if same_group(group, derived.group(group.name))]
    groups = [group for group in groups if group not in from_geometry]
    keeps_series, taken_files = SeriesProbe(writer), set()
    plans = [(group, plan_group(group, writer, args.output, keeps_series, taken_files)) for group in groups]
    planned = [(group, plan) for group, plan in plans if not isinstance(plan, str)]
    skipped = [(group.name, plan) for group, plan in plans if isinstance(plan, str)]

    written = []
    with progress_bar(sum(group.dataset_count for group, _ in planned), enabled=not args.quiet) as bar:
        for group, (driver_name, file) in planned:
            bar.set_description(group.name)
            try:
                written.append((group, driver_name, write_group(target, group, driver_name, file, bar)))
            except ValueError as error:
                skipped.append(
                    (group.name, "%s could not write it: %s" % (driver_name, failure_from(file, error).message()))
                )

    results_files = sorted({file for _, _, file in written if file != str(args.output)})
    arrived = read_back(args.output, results_files)
    if not args.quiet:
        out.write(
            "wrote %s (%s): %d vertices, %d faces, %d edges\n"
            % (args.output, writer.name, target.vertex_count, target.face_count, target.edge_count)
        )
        for group in from_geometry:
            out.write("  group %r: in %s, from its geometry\n" % (group.name, args.output))
    incomplete = []
    for group, driver_name, file in written:
        copy = arrived.group(group.name)
        steps = copy.dataset_count if copy is not None else 0
        if steps < group.dataset_count:
            incomplete.append(
                (group.name, "%s kept %d of its %d time steps in %s" % (driver_name, steps, group.dataset_count, file))
            )
        elif not args.quiet:
            out.write(
                "  group %r: %d time step%s in %s (%s)\n"
                % (group.name, group.dataset_count, "" if group.dataset_count == 1 else "s", file, driver_name)
            )
    out.flush()
    for name, reason in skipped:
        print("zorvane convert: skipped group %r: %s" % (name, reason), file=sys.stderr)
    for name, reason in incomplete:
        print("zorvane convert: incomplete group %r: %s" % (name, reason), file=sys.stderr)
    return 0
