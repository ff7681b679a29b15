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
    report.ratio(
        f"group.data(0) of {len(values)} bed elevations / numpy.copy of Z", ours, _copy_bound(mesh.vertices["Z"]), 2.0
    )

    target = os.path.join(work, "bench_values.ply")
    stored = mesh.add_group("bench values", file=target, driver="PLY")
    ours = _best(lambda: stored.add_data(values, 0.0))
    report.ratio(f"add_data of {len(values)} scalars / numpy.copy kept", ours, _copy_bound(values, keep=True), 2.0)
    ours = _best(lambda: stored.data(0))
    report.ratio(f"group.data(0) of {len(values)} stored scalars / numpy.copy", ours, _copy_bound(values), 2.0)
    mesh.__exit__(None, None, None)


def _linearity(report, name, run, small, large):
    """Time at `large` items over (large / small) times the time at `small`: 1 for linear work,
    large / small (10) for quadratic. Hash tables of 1e5 strings outgrow the caches, which alone
    costs about 2x here, hence the target of 3."""
    t_small, t_large = _best(lambda: run(small)), _best(lambda: run(large))
    scaled = t_small * large / small
    report.value(
        name,
        t_large / scaled if scaled > 0 else float("inf"),
        3.0,
        "x",
        f"{t_large:.3f} s for {large}, {t_small:.4f} s for {small}",
    )


def linearity_figures(report, zorvane, work):
    def ply_with_comments(count):
        path = os.path.join(work, f"comments_{count}.ply")
        if not os.path.exists(path):
            with open(path, "w") as out:
                out.write("ply\nformat ascii 1.0\n")
                out.write("".join(f"comment note {i}\n" for i in range(count)))
                out.write(
                    "element vertex 1\nproperty double x\nproperty double y\nproperty double z\nend_header\n0 0 0\n"
                )
        return path

    def load_comments(count):
        zorvane.PyMesh(ply_with_comments(count)).__exit__(None, None, None)

    def set_keys(count):
        mesh = zorvane.PyMesh(zorvane.Driver("PLY"))
        for i in range(count):
            mesh.add_metadata(f"key{i}", "value")
        mesh.__exit__(None, None, None)

    _linearity(report, "PLY load, 1e5 comments / 10 x 1e4 comments", load_comments, 10_000, 100_000)
    _linearity(report, "add_metadata, 1e5 keys / 10 x 1e4 keys", set_keys, 10_000, 100_000)


def python_figures(report, data, size, work):
    try:
        import zorvane
    except ImportError as error:
        report.value(f"zorvane import failed ({error})", float("inf"), 0, "")
        return
    binary_ply = os.path.join(data, f"grid_{size}_binary.ply")
    geometry_figures(report, zorvane, binary_ply)
    value_figures(report, zorvane, binary_ply, work)
    linearity_figures(report, zorvane, work)
