"""Running the `zorvane` command as a user would (a new process), and the small files it reads."""

import os
import subprocess
import sys

import numpy as np
import pytest

import zorvane

VERTEX_DTYPE = [("X", "f8"), ("Y", "f8"), ("Z", "f8")]
TRIANGLE_DTYPE = [("Vertices", "u4"), ("V0", "u4"), ("V1", "u4"), ("V2", "u4")]


def command_environment():
    return dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p), MPLBACKEND="Agg")


def skip_under_sanitizers():
    # The command is Python over the module, whose native paths the in-process tests already run
    # under the sanitizers; a sanitized interpreter per command would only multiply the time.
    if os.environ.get("ZORVANE_SANITIZED"):
        pytest.skip("the command's own processes are not run under the sanitizers")


def zorvane_command(*args, cwd, **options):
    """CompletedProcess of `python -m zorvane ARGS...` started in `cwd`, output as text."""
    skip_under_sanitizers()
    return subprocess.run(
        [sys.executable, "-m", "zorvane", *map(str, args)],
        capture_output=True,
        text=True,
        env=command_environment(),
        cwd=cwd,
        timeout=120,
        **options,
    )


def write_strip_2dm(path, columns=5):
    """A 2DM strip of 2 x `columns` vertices in triangles, z = x + 10; returns the saved mesh."""
    x = np.repeat(np.arange(columns, dtype=float), 2)
    y = np.tile([0.0, 1.0], columns)
    vertices = np.array(list(zip(x, y, x + 10)), dtype=VERTEX_DTYPE)
    faces = []
    for column in range(columns - 1):
        a = 2 * column
        faces += [(3, a, a + 2, a + 3), (3, a, a + 3, a + 1)]
    mesh = zorvane.Datasource(str(path)).add_mesh()
    mesh.vertices = vertices
    mesh.faces = np.array(faces, dtype=TRIANGLE_DTYPE)
    mesh.save()
    return mesh


def write_results(mesh, path, name, driver, steps=3, location=1, vector=False, reference_time=None):
    """A results file of `steps` datasets (time i hours, values i + position) for `mesh`; returns
    the file's path (a DAT writer adds _els for values on faces)."""
    group = mesh.add_group(name, file=str(path), driver=driver, location=location, vector=vector)
    if reference_time:
        group.reference_time = reference_time
    count = {1: mesh.vertex_count, 2: mesh.face_count, 4: mesh.edge_count}[location]
    for step in range(steps):
        values = np.zeros(count, dtype=[("U", "f8"), ("V", "f8")] if vector else [("U", "f8")])
        values["U"] = step + np.arange(count) * 0.5
        if vector:
            values["V"] = -values["U"] / 2
        group.add_data(values, float(step))
    group.save()
    return group.uri


def groups_by_name(mesh):
    """{name: [(time, values array), ...]} of every group of `mesh`."""
    return {
        group.name: [(group.dataset_time(i), group.data(i)) for i in range(group.dataset_count)]
        for group in mesh.groups
    }
