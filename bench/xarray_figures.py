"""The xarray backend figures of `make bench`: open_dataset of the 250k x 20 DAT pair against
loading the mesh with the module, and one time step read through xarray against `group.data(i)`."""

import os
import time

from measure import REPEATS, run_measured


def xarray_figures(report, tools, data, work):
    """The xarray backend on the 250k-vertex x 20-step binary DAT pair: opening it against loading
    the mesh, its results and its geometry with the module; one step through xarray against
    group.data of the same step. Both in this process, by turns, REPEATS rounds."""
    try:
        import xarray
        import xarray.core.indexing
        import zorvane
    except ImportError as error:
        report.value(f"xarray backend: import failed ({error})", float("inf"), 0, "")
        return

    import numpy as np

    mesh_path, dat = os.path.join(data, "grid_dat.2dm"), os.path.join(work, "xarray_binary.dat")
    steps = 20
    run_measured([tools["meshbench"], "writedat", mesh_path, dat, "BINARY_DAT", str(steps)])

    def load_with_module():
        mesh = zorvane.PyMesh(mesh_path)
        [group] = mesh.load_datasets(dat)
        mesh.vertices, mesh.faces, [group.dataset_time(i) for i in range(group.dataset_count)]
        return mesh, group

    opened = [0]

    def open_with_xarray():
        # A first open in every round: the backend keeps the geometry of the mesh files it opened
        # last, by modification time, so the mesh gets a time of its own; and the Dataset is closed
        # at once, which takes its file out of the table of open meshes.
        opened[0] += 1
        os.utime(mesh_path, ns=(opened[0], opened[0]))
        xarray.open_dataset(mesh_path, engine="zorvane", datasets=[dat]).close()

    def timed(fn):
        t0 = time.perf_counter()
        fn()
        return time.perf_counter() - t0

    loads, opens = [], []
    for _ in range(REPEATS):
        loads.append(timed(lambda: load_with_module()[0].__exit__(None, None, None)))
        opens.append(timed(open_with_xarray))
    report.ratio("xarray open_dataset of the 250k x 20 DAT pair / module load + geometry", min(opens), min(loads), 1.2)

    mesh, group = load_with_module()
    ds = xarray.open_dataset(mesh_path, engine="zorvane", datasets=[dat])
    variable = ds[group.name]
    # Stand-ins holding the same shape in memory: xarray's own costs, with no file behind them.
    # Its lazy indexing, wrapped as open_dataset wraps a backend's arrays, over a view of memory:
    stand_in = xarray.Variable(
        variable.dims,
        xarray.core.indexing.MemoryCachedArray(
            xarray.core.indexing.CopyOnWriteArray(xarray.core.indexing.LazilyIndexedArray(np.zeros(variable.shape)))
        ),
    )
    # and DataArray.isel of a plain array with the same time coordinate.
    in_memory = xarray.DataArray(np.zeros(variable.shape), dims=variable.dims, coords={"time": ds["time"].values})
    reads, lazy, selected, lazy_floor, isel_floor = [], [], [], [], []
    for round_ in range(REPEATS):
        # A step not read before in each round: no read is answered from an earlier one.
        for step in range(round_ * 4, round_ * 4 + 4):
            reads.append(timed(lambda: group.data(step)))
            lazy.append(timed(lambda: variable.variable[step].values))
            selected.append(timed(lambda: variable.isel(time=step).values))
            lazy_floor.append(timed(lambda: stand_in[step].values))
            isel_floor.append(timed(lambda: in_memory.isel(time=step).values))
    bound = min(reads)
    report.value(
        "one step through xarray's lazy indexing / group.data(i)",
        min(lazy) / bound,
        1.5,
        "x",
        f"ours {min(lazy) * 1e3:.2f} ms, bound {bound * 1e3:.2f} ms",
    )
    report.note(
        "xarray's lazy indexing over memory alone / the same bound",
        min(lazy_floor),
        bound,
        f"{min(lazy_floor) * 1e3:.2f} ms: xarray's own cost, no file behind it",
    )
    report.note("ds[name].isel(time=i).values / the same bound", min(selected), bound, f"{min(selected) * 1e3:.2f} ms")
    report.note(
        "DataArray.isel of an in-memory array alone / the same bound",
        min(isel_floor),
        bound,
        f"{min(isel_floor) * 1e3:.2f} ms: xarray's own cost, no file behind it",
    )
    ds.close()
    mesh.__exit__(None, None, None)
