"""Writes what the documentation site shows from the module itself, before Sphinx runs
(`make docs`): the drivers table, the command's --help texts, the gallery (each script of
examples/gallery run, its picture kept), and the README's picture, drawn by `zorvane plot`."""

import ast
import os
import pathlib
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
GENERATED = HERE / "_generated"
GALLERY = ROOT / "examples" / "gallery"
DATA = ROOT / "examples" / "data"
README_PICTURE = HERE / "images" / "flume-depth.png"


def rst_cell(text):
    return text.replace("|", "\\|").replace("*", "\\*") or "--"


def drivers_table():
    from zorvane.cli.drivers import driver_row
    import zorvane

    lines = [
        ".. list-table::",
        "   :header-rows: 1",
        "",
        "   * - driver",
        "     - long name",
        "     - filters",
        "     - meshes",
        "     - writes datasets on",
    ]
    for row in map(driver_row, zorvane.drivers()):
        meshes = ", ".join(
            word for word, able in (("read", row["reads_meshes"]), ("write", row["writes_meshes"])) if able
        )
        lines += [
            "   * - ``%s``" % row["name"],
            "     - %s" % rst_cell(row["long_name"]),
            "     - %s" % rst_cell(row["filters"]),
            "     - %s" % rst_cell(meshes),
            "     - %s" % rst_cell(", ".join(row["writes_datasets_on"])),
        ]
    return "\n".join(lines) + "\n"


def cli_help():
    os.environ["COLUMNS"] = "100"  # argparse wraps to the terminal's width: one width for the site
    from zorvane.cli import build_parser

    parser, subparsers = build_parser()
    parts = []
    for name, subparser in subparsers.items():
        text = subparser.format_help().rstrip()
        parts += (
            [name, "^" * len(name), "", "::", ""] + ["   " + line if line else "" for line in text.splitlines()] + [""]
        )
    return "\n".join(parts) + "\n"


def run(args):
    subprocess.run(
        [sys.executable, *map(str, args)],
        check=True,
        cwd=ROOT,
        stdout=subprocess.DEVNULL,
        env=dict(os.environ, MPLBACKEND="Agg"),
    )


def gallery():
    pictures = GENERATED / "gallery"
    pictures.mkdir(parents=True, exist_ok=True)
    parts = []
    for script in sorted(GALLERY.glob("*.py")):
        run([script, pictures])
        title = script.stem.replace("_", " ").capitalize()
        summary = ast.get_docstring(ast.parse(script.read_text())) or ""
        parts += [
            title,
            "-" * len(title),
            "",
            summary,
            "",
            ".. image:: _generated/gallery/%s.png" % script.stem,
            "   :alt: %s" % title,
            "",
            ".. literalinclude:: ../examples/gallery/%s" % script.name,
            "   :language: python",
            "",
        ]
    return "\n".join(parts) + "\n"


def readme_picture():
    run(
        [
            "-m",
            "zorvane",
            "plot",
            DATA / "flume.2dm",
            DATA / "flume_depth.dat",
            "--group",
            "Depth",
            "--index",
            "2",
            "--dpi",
            "80",
            "-o",
            README_PICTURE,
        ]
    )


def main():
    GENERATED.mkdir(exist_ok=True)
    (GENERATED / "drivers.rst").write_text(drivers_table())
    (GENERATED / "cli-help.rst").write_text(cli_help())
    (GENERATED / "gallery.rst").write_text(gallery())
    readme_picture()


if __name__ == "__main__":
    main()
