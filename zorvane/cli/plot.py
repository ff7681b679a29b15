"""zorvane plot: a picture of one group at one time, to a file or in a window."""

import os

from .failures import FileFailure, UsageFailure
from .opening import find_group, open_mesh

HELP = "draw the mesh coloured by a group at one time step"

# Backends that draw to files only: with one of these, no window can open.
_FILE_ONLY_BACKENDS = {"agg", "cairo", "pdf", "pgf", "ps", "svg", "template"}


def add_parser(subcommands):
    parser = subcommands.add_parser(
        "plot",
        help=HELP,
        description=HELP.capitalize() + ": faces or vertices as stored, vectors as magnitude with arrows, a colour bar "
        "with the units, axes in the CRS's units. Without -o the picture opens in a window.",
    )
    parser.add_argument("file", metavar="FILE", help="the mesh file")
    parser.add_argument("dataset_files", metavar="DATASET_FILE", nargs="*", help="results files to read onto the mesh")
    parser.add_argument("--group", metavar="NAME", required=True, help="the group to draw")
    parser.add_argument("--mesh", metavar="NAME", help="the mesh to draw, in a file of several (default: the first)")
    when = parser.add_mutually_exclusive_group()
    when.add_argument("--time", metavar="T", type=float, help="the time step nearest to T hours")
    when.add_argument("--index", metavar="I", type=int, help="the time step of index I (default: 0)")
    parser.add_argument("-o", "--output", metavar="OUT.png", help="write the picture to this file (.png, .svg, .pdf)")
    parser.add_argument("--dpi", type=int, default=100, help="resolution of a PNG (default: 100)")
    parser.set_defaults(run=run)


def dataset_index(group, time, index, path):
    """The index of the step nearest `time` when given, else `index` checked against the count."""
    count = group.dataset_count
    if count == 0:
        raise FileFailure(path, "Err_IncompatibleDataset", "group %r has no time steps" % group.name)
    if time is not None:
        return min(range(count), key=lambda i: abs(group.dataset_time(i) - time))
    index = 0 if index is None else index
    if not -count <= index < count:
        raise UsageFailure(
            "--index %d: group %r has %d time step%s (0 to %d)"
            % (index, group.name, count, "" if count == 1 else "s", count - 1)
        )
    return index % count


def _matplotlib(to_file):
    try:
        import matplotlib
    except ImportError:
        from ..plotting import PLOT_EXTRA_MESSAGE

        raise UsageFailure(PLOT_EXTRA_MESSAGE) from None
    if to_file:
        matplotlib.use("Agg")
    import matplotlib.pyplot as pyplot

    if not to_file and pyplot.get_backend().lower() in _FILE_ONLY_BACKENDS:
        raise UsageFailure(
            "no window can open here (matplotlib backend %s); write the picture with -o OUT.png"
            % pyplot.get_backend().lower()
        )
    return pyplot


def run(args, out):
    # The files first: their faults are reported without waiting for matplotlib to load.
    _, _, mesh = open_mesh(args.file, args.mesh, args.dataset_files)
    group = find_group(mesh, args.group, args.file)
    index = dataset_index(group, args.time, args.index, args.file)
    pyplot = _matplotlib(args.output is not None)
    from ..plotting import plot

    artist = plot(mesh, group, index)
    if args.output is None:
        pyplot.show()
        return 0
    try:
        artist.figure.savefig(args.output, dpi=args.dpi)
    except (OSError, ValueError) as error:
        raise FileFailure(
            args.output, "Err_FailToWriteToDisk", getattr(error, "strerror", None) or str(error)
        ) from None
    out.write("wrote %s: %s at step %d\n" % (os.fspath(args.output), group.name, index))
    return 0
