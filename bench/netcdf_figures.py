"""The UGRID figures of `make bench`: a 1M-vertex mesh written by our own writer (netCDF classic,
as MDAL writes) and a results file of 250,000 vertices x 20 time steps written through
MDAL_G_closeEditMode, measured against the netCDF C library reading the same variables whole."""

import os

from measure import Runs, counts, geometry, interleaved, run_measured


def netcdf_bound(runs, tools, path, *variables, with_open=True):
    """The netCDF library opening `path` and reading the variables whole (the open counted or not)."""
    if with_open:
        seconds_of = lambda f: float(f["open_s"]) + float(f["read_s"])  # noqa: E731
    else:
        seconds_of = lambda f: float(f["read_s"])  # noqa: E731
    return runs([tools["netcdf_bound"], path, *variables], seconds_of)


def ugrid_figures(report, tools, data, size, work):
    mesh_variables = ("mesh2d_node_x", "mesh2d_node_y", "mesh2d_node_z", "mesh2d_face_nodes")

    grid_2dm = os.path.join(data, f"grid_{size}.2dm")
    grid_nc = os.path.join(work, "grid_ugrid.nc")
    small_nc = os.path.join(work, "small_ugrid.nc")
    run_measured([tools["meshbench"], "write", grid_2dm, grid_nc, "Ugrid"])
    run_measured([tools["meshbench"], "write", os.path.join(data, "grid_small.2dm"), small_nc, "Ugrid"])
    vertices, _ = counts(tools, grid_nc)

    (ours, peak), (bound, _), (_, fixed_peak) = interleaved(
        geometry(tools, grid_nc), netcdf_bound(Runs, tools, grid_nc, *mesh_variables), geometry(tools, small_nc)
    )
    report.ratio("Ugrid load + geometry / netCDF read of its variables", ours, bound, 1.3)
    report.peak_per_vertex("Ugrid peak memory per vertex", peak, fixed_peak, vertices)

    write = Runs(
        [tools["meshbench"], "write", grid_2dm, os.path.join(work, "written.nc"), "Ugrid"], lambda f: float(f["save_s"])
    )
    (write, _), (read, _) = interleaved(write, geometry(tools, grid_nc))
    report.ratio("Ugrid write of the mesh / its load + geometry", write, read, 2.0)

    # Results: the 500 x 500 grid with 20 steps of a vertex group; and the same mesh without them.
    dat_2dm = os.path.join(data, "grid_dat.2dm")
    results_nc = os.path.join(work, "results_ugrid.nc")
    mesh_only_nc = os.path.join(work, "results_mesh_ugrid.nc")
    run_measured([tools["meshbench"], "writedat", dat_2dm, results_nc, "Ugrid", "20"])
    run_measured([tools["meshbench"], "write", dat_2dm, mesh_only_nc, "Ugrid"])
    (_, results_peak), (_, mesh_peak) = interleaved(
        Runs([tools["meshbench"], "load", results_nc], lambda f: float(f["load_s"])),
        Runs([tools["meshbench"], "load", mesh_only_nc], lambda f: float(f["load_s"])),
    )
    report.value(
        "Ugrid open of 20 steps: peak memory / the mesh alone's",
        results_peak / mesh_peak,
        1.05,
        "x",
        f"{results_peak / 2**20:.1f} MiB and {mesh_peak / 2**20:.1f} MiB",
    )

    (ours, _), (bound, _) = interleaved(
        Runs([tools["meshbench"], "values", results_nc], lambda f: float(f["read_s"])),
        netcdf_bound(Runs, tools, results_nc, "mesh2d_synthetic_depth", with_open=False),
    )
    report.ratio("Ugrid read of 20 time steps / netCDF read of the values", ours, bound, 1.3)
