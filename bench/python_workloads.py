"""Module-level figures for bench/run.py: geometry arrays and dataset values through zorvane."""
import os
import time

import numpy as np

REPEATS = 3


def _best(fn):
    times = []
    for _ in range(REPEATS):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def _copy_bound(*arrays):
    return _best(lambda: [np.copy(a) for a in arrays])


def geometry_figures(report, zorvane, path):
    first, second, arrays = [], [], None
    for _ in range(REPEATS):
        mesh = zorvane.PyMesh(path)
        t0 = time.perf_counter()
        vertices, faces = mesh.vertices, mesh.faces
        first.append(time.perf_counter() - t0)
        t0 = time.perf_counter()
        again = (mesh.vertices is vertices) and (mesh.faces is faces)
        second.append(time.perf_counter() - t0)
        assert again, "a second read of the geometry must return the cached arrays"
        arrays = (vertices, faces)
        mesh.__exit__(None, None, None)
    bound = _copy_bound(*arrays)
    report.ratio("mesh.vertices + mesh.faces / numpy.copy", min(first), bound, 2.0)
    report.value("second read of vertices + faces", min(second) * 1e6, 1000.0, " us", "same objects")


def value_figures(report, zorvane, path, work):
    mesh = zorvane.PyMesh(path)
    group = mesh.group(0)
    values = group.data(0)
    ours = _best(lambda: group.data(0))
    report.ratio(f"group.data(0) of {len(values)} scalars / numpy.copy", ours, _copy_bound(values), 2.0)

    target = os.path.join(work, "bench_values.ply")
    new_group = mesh.add_group("bench values", file=target, driver="PLY")
    ours = _best(lambda: new_group.add_data(values, 0.0))
    report.ratio(f"add_data of {len(values)} scalars / numpy.copy", ours, _copy_bound(values), 2.0)
    mesh.__exit__(None, None, None)


def python_figures(report, data, size, work):
    try:
        import zorvane
    except ImportError as error:
        report.value(f"zorvane import failed ({error})", float("inf"), 0, "")
        return
    binary_ply = os.path.join(data, f"grid_{size}_binary.ply")
    geometry_figures(report, zorvane, binary_ply)
    value_figures(report, zorvane, binary_ply, work)
