"""zorvane drivers: the drivers the module has, with their filters and capabilities."""

import json

import zorvane

from .describe import LOCATION_NAMES

HELP = "list the drivers with their long names, file filters and capabilities"


def add_parser(subcommands):
    parser = subcommands.add_parser("drivers", help=HELP, description=HELP.capitalize() + ".")
    parser.add_argument("--json", action="store_true", help="print one JSON list instead of a table")
    parser.set_defaults(run=run)


def driver_row(driver):
    """A driver's capabilities as plain data, asked of the module each time (never a fixed list)."""
    return {
        "name": driver.name,
        "long_name": driver.long_name,
        "filters": driver.filters,
        "reads_meshes": bool(driver.mesh_load_capability),
        "writes_meshes": bool(driver.save_mesh_capability),
        "writes_datasets_on": [
            name for value, name in sorted(LOCATION_NAMES.items()) if driver.write_dataset_capability(value)
        ],
        "datasets_suffix": driver.write_datasets_suffix or None,
    }


def _mesh_column(row):
    words = [word for word, able in (("read", row["reads_meshes"]), ("write", row["writes_meshes"])) if able]
    return ", ".join(words) or "-"


def format_table(rows):
    header = ("name", "long name", "mesh", "writes datasets on", "filters")
    table = [header] + [
        (row["name"], row["long_name"], _mesh_column(row), ", ".join(row["writes_datasets_on"]) or "-", row["filters"])
        for row in rows
    ]
    widths = [max(len(line[column]) for line in table) for column in range(len(header) - 1)]
    lines = ["  ".join(cell.ljust(width) for cell, width in zip(line, widths)) + "  " + line[-1] for line in table]
    lines.insert(1, "  ".join("-" * width for width in widths) + "  " + "-" * len(header[-1]))
    return "\n".join(line.rstrip() for line in lines) + "\n"


def run(args, out):
    rows = [driver_row(driver) for driver in zorvane.drivers()]
    if args.json:
        json.dump(rows, out, indent=2)
        out.write("\n")
    else:
        out.write(format_table(rows))
    return 0
