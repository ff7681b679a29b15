"""The xarray backend figures of `make bench`: open_dataset of the 250k x 20 DAT pair against
loading the mesh with the module, and one time step read through xarray against `group.data(i)`
(with and without active flags, which the backend reads to give dry values as NaN)."""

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

    # The same steps without active flags (meshbench gives every BINARY_DAT dataset flags, all
    # active, since the reference writer crashes without them): the read of a group that has none.
    mesh, group = load_with_module()
    unflagged_dat = os.path.join(work, "xarray_binary_unflagged.dat")
    writer = zorvane.PyMesh(mesh_path)
    copy = writer.add_group(group.name, file=unflagged_dat, driver="BINARY_DAT")
    for i in range(group.dataset_count):
        copy.add_data(group.data(i), group.dataset_time(i))
    copy.save()
    writer.__exit__(None, None, None)
    unflagged_mesh = zorvane.PyMesh(mesh_path)
    [unflagged] = unflagged_mesh.load_datasets(unflagged_dat)
    assert group.inactive(0) is not None and unflagged.inactive(0) is None

    ds = xarray.open_dataset(mesh_path, engine="zorvane", datasets=[dat])
    unflagged_ds = xarray.open_dataset(mesh_path, engine="zorvane", datasets=[unflagged_dat])
    variable, unflagged_variable = ds[group.name], unflagged_ds[group.name]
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
    rows = ("reads", "flag_checks", "lazy", "unflagged_reads", "unflagged_lazy", "selected", "lazy_floor", "isel_floor")
    times = {row: [] for row in rows}
    for round_ in range(REPEATS):
        # A step not read before in each round: no read is answered from an earlier one.
        for step in range(round_ * 4, round_ * 4 + 4):
            times["reads"].append(timed(lambda: group.data(step)))
            # What the module itself needs for the values xarray gives: the step and its flags.
            times["flag_checks"].append(timed(lambda: (group.data(step), group.inactive(step))))
            times["lazy"].append(timed(lambda: variable.variable[step].values))
            times["unflagged_reads"].append(timed(lambda: unflagged.data(step)))
            times["unflagged_lazy"].append(timed(lambda: unflagged_variable.variable[step].values))
            times["selected"].append(timed(lambda: variable.isel(time=step).values))
            times["lazy_floor"].append(timed(lambda: stand_in[step].values))
            times["isel_floor"].append(timed(lambda: in_memory.isel(time=step).values))
    best = {row: min(values) for row, values in times.items()}
    unflagged_bound, bound = best["unflagged_reads"], best["reads"]
    report.value(
        "one step through xarray's lazy indexing / group.data(i), no flags",
        best["unflagged_lazy"] / unflagged_bound,
        1.5,
        "x",
        f"ours {best['unflagged_lazy'] * 1e3:.2f} ms, bound {unflagged_bound * 1e3:.2f} ms",
    )
    report.value(
        "the same with active flags, all set / data(i) + inactive(i)",
        best["lazy"] / best["flag_checks"],
        1.5,
        "x",
        f"ours {best['lazy'] * 1e3:.2f} ms, bound {best['flag_checks'] * 1e3:.2f} ms",
    )
    report.note(
        "the same with active flags / group.data(i) alone",
        best["lazy"],
        bound,
        f"{bound * 1e3:.2f} ms: the flags of 2 faces per node are read too, to mask dry ones",
    )
    report.note(
        "xarray's lazy indexing over memory alone / group.data(i)",
        best["lazy_floor"],
        bound,
        f"{best['lazy_floor'] * 1e3:.2f} ms: xarray's own cost, no file behind it",
    )
    report.note(
        "ds[name].isel(time=i).values / group.data(i)",
        best["selected"],
        bound,
        f"{best['selected'] * 1e3:.2f} ms (active flags, all set)",
    )
    report.note(
        "DataArray.isel of an in-memory array alone / group.data(i)",
        best["isel_floor"],
        bound,
        f"{best['isel_floor'] * 1e3:.2f} ms: xarray's own cost, no file behind it",
    )
    ds.close()
    unflagged_ds.close()
    unflagged_mesh.__exit__(None, None, None)
    mesh.__exit__(None, None, None)
