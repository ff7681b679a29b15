"""Module-level figures for bench/run.py: geometry arrays and dataset values through zorvane."""
import os
import time

import numpy as np

REPEATS = 5


def _best(fn):
    times = []
    for _ in range(REPEATS):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def _copy_bound(*arrays, keep=False):
    """numpy.copy of the arrays. With `keep`, every copy is kept, as add_data keeps what it is
    given: each copy then lands in fresh memory and pays its page faults, as ours does."""
    kept = []
    return _best(lambda: [(kept if keep else []).append(np.copy(a)) for a in arrays])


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
    bed = mesh.group(0)  # "Bed Elevation": the vertex z values, read from the mesh in place
    values = bed.data(0)
    ours = _best(lambda: bed.data(0))
    # They lie one in three doubles of the vertex array, as the z column of mesh.vertices does:
    # the bound copies that column, the same 24 MB walked for the same 8 MB.
    report.ratio(f"group.data(0) of {len(values)} bed elevations / numpy.copy of Z", ours,
                 _copy_bound(mesh.vertices["Z"]), 2.0)

    target = os.path.join(work, "bench_values.ply")
    stored = mesh.add_group("bench values", file=target, driver="PLY")
    ours = _best(lambda: stored.add_data(values, 0.0))
    report.ratio(f"add_data of {len(values)} scalars / numpy.copy kept", ours, _copy_bound(values, keep=True), 2.0)
    ours = _best(lambda: stored.data(0))
    report.ratio(f"group.data(0) of {len(values)} stored scalars / numpy.copy", ours, _copy_bound(values), 2.0)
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
