"""Shared fixtures: small PLY files written into tmp_path, and a helper that runs Python code in a
fresh interpreter (for import-time behaviour and process-wide measurements)."""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import textwrap

import pytest

# `python -m pytest` run from the repository root puts the root first on sys.path, and there
# zorvane/ holds the sources without the built extension: the built package must be the one found.
_ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path[:] = [p for p in sys.path if pathlib.Path(p or os.curdir).resolve() != _ROOT]


_SHM = pathlib.Path("/dev/shm")


def pytest_configure(config):
    """tmp_path under a tmpfs (/dev/shm) where there is one: every save syncs its file and its
    folder, which costs nothing there. An explicit --basetemp is left as given."""
    if config.option.basetemp is None and _SHM.is_dir() and os.access(_SHM, os.W_OK):
        config.option.basetemp = tempfile.mkdtemp(prefix="zorvane-pytest-", dir=_SHM)
        config._zorvane_scratch = config.option.basetemp


def pytest_unconfigure(config):
    scratch = getattr(config, "_zorvane_scratch", None)
    if scratch:
        shutil.rmtree(scratch, ignore_errors=True)


# A unit square of four vertices, two triangles and one edge; z holds 1 to 4.
SQUARE = {
    "vertices": [(0.0, 0.0, 1.0), (1.0, 0.0, 2.0), (1.0, 1.0, 3.0), (0.0, 1.0, 4.0)],
    "faces": [(0, 1, 2), (0, 2, 3)],
    "edges": [(0, 1)],
}


def ply_text(vertices, faces=(), edges=(), comments=()):
    """ASCII PLY of the given geometry, with `comment` lines (such as "crs: EPSG:4326")."""
    lines = ["ply", "format ascii 1.0"]
    lines += ["comment %s" % comment for comment in comments]
    lines += ["element vertex %d" % len(vertices), "property double x", "property double y", "property double z"]
    if faces:
        lines += ["element face %d" % len(faces), "property list uchar int vertex_indices"]
    if edges:
        lines += ["element edge %d" % len(edges), "property int vertex1", "property int vertex2"]
    lines.append("end_header")
    lines += ["%r %r %r" % tuple(v) for v in vertices]
    lines += ["%d %s" % (len(f), " ".join(str(i) for i in f)) for f in faces]
    lines += ["%d %d" % tuple(e) for e in edges]
    return "\n".join(lines) + "\n"


@pytest.fixture
def write_ply(tmp_path):
    """write_ply(name, vertices, faces=(), edges=(), comments=()) -> str path of a new PLY file."""

    def write(name, vertices, faces=(), edges=(), comments=()):
        path = tmp_path / name
        path.write_text(ply_text(vertices, faces, edges, comments))
        return str(path)

    return write


@pytest.fixture
def square_ply(write_ply):
    """The unit square as an ASCII PLY file with a CRS and one metadata comment."""
    return write_ply("square.ply", comments=("crs: EPSG:4326", "author: zorvane"), **SQUARE)


def run_in_new_interpreter(code, cwd, timeout):
    """CompletedProcess of `code` run by a new interpreter on this one's module path, started in
    `cwd` (never the source tree's root, whose zorvane folder would shadow the built package)."""
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        capture_output=True,
        text=True,
        env=environment,
        cwd=cwd,
        timeout=timeout,
    )


@pytest.fixture
def run_python(tmp_path):
    """run_python(code) -> CompletedProcess of `code` run by a new interpreter on the same path
    (started in tmp_path, so the source tree never shadows the built package)."""

    def run(code, timeout=600):
        return run_in_new_interpreter(code, tmp_path, timeout)

    return run
