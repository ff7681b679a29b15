"""The `zorvane` command: look at a mesh file, convert it, plot a result.

Exit status: 0 on success, 1 when a file cannot be read or written (the message on stderr names
the file and the status), 2 for a usage error.
"""

import argparse
import os
import sys

from . import convert, drivers, info, plot
from .failures import FileFailure, UsageFailure

SUBCOMMANDS = (drivers, info, convert, plot)


def build_parser():
    """The argument parser of the command and, by name, those of its subcommands."""
    parser = argparse.ArgumentParser(
        prog="zorvane",
        description="Look at, convert and plot the meshes and results of hydraulic and mesh file formats.",
        epilog="Run 'zorvane COMMAND --help' for the options of a command.",
    )
    parser.add_argument("--version", action="version", version=_version())
    subcommands = parser.add_subparsers(dest="command", metavar="COMMAND", required=True)
    for command in SUBCOMMANDS:
        command.add_parser(subcommands)
    return parser, subcommands.choices


def _version():
    import zorvane

    return "zorvane %s (MDAL %s)" % (_package_version(), zorvane.version_string())


def _package_version():
    from importlib.metadata import PackageNotFoundError, version

    try:
        return version("zorvane")
    except PackageNotFoundError:  # a development build that pip never installed
        return "(development build)"


def main(argv=None):
    """Runs the command with `argv` (default: the process's arguments); returns the exit status."""
    parser, subparsers = build_parser()
    args = parser.parse_args(argv)
    try:
        return args.run(args, sys.stdout)
    except FileFailure as failure:
        print("zorvane %s: %s" % (args.command, failure.message()), file=sys.stderr)
        return 1
    except UsageFailure as failure:
        subparsers[args.command].print_usage(sys.stderr)
        print("zorvane %s: error: %s" % (args.command, failure), file=sys.stderr)
        return 2
    except BrokenPipeError:
        # The reader (head, less) went away: nothing more to say. Pointing stdout at the null
        # device keeps the interpreter's exit flush from failing a second time.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 0
    except KeyboardInterrupt:
        return 130
