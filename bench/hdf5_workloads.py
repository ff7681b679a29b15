"""Figures of the HDF5 results readers: a HEC-RAS-shaped plan file of 1,000,000 cells x 20 steps and
an XMDF file of 250,000 vertices x 20 steps, both written here with h5py in the layouts the readers
expect.

The bound of each is one fresh process that reads the same HDF5 datasets whole into fresh arrays
(h5py, whose reads are the HDF5 C library's H5Dread into the array's memory); ours is meshbench's
load + geometry run plus its dataset and values phases. Memory is meshbench's peak for loading
the mesh without reading values, less that of a tiny file of the same kind, per vertex. The figure
users feel, seconds to open a plan file and read one time step through the module, is taken for
20 and 200 steps of the same mesh: it must not grow with the steps."""

import os
import sys

import numpy as np

from measure import Runs, counts, geometry, interleaved, values
from threaded_readers import Threaded, cpu_set

# The CPUs the "every value" figures run on: the engine reads the next window of values ahead on a
# second thread while meshbench works on the current one (the bound reads on one thread whatever it
# is given).
VALUE_CPUS = 2

SERIES = "Results/Unsteady/Output/Output Blocks/Base Output/Unsteady Time Series"
AREA = "Bench"


def written(path, write, *arguments, **options):
    """`path`, made by write(path, *arguments, **options) unless an earlier run left it there."""
    if not os.path.exists(path):
        write(path, *arguments, **options)
    return path


def write_hec_plan(path, side, steps, compressed=False):
    """A plan file of one flow area of side x side square cells, with Depth and Water Surface per
    step. The compressed variant (chunks of one step) keeps the 200-step file small on disk."""
    import h5py

    nodes = side + 1
    xs, ys = np.meshgrid(np.arange(nodes, dtype="f8"), np.arange(nodes, dtype="f8"))
    points = np.column_stack([xs.ravel(), ys.ravel()])
    col, row = np.meshgrid(np.arange(side), np.arange(side))
    first = (row * nodes + col).ravel()
    cells = np.column_stack([first, first + 1, first + nodes + 1, first + nodes]).astype("i4")
    count = side * side
    bed = (np.arange(count) % 97 * 0.01).astype("f4")
    with h5py.File(path, "w") as plan:
        plan.attrs["File Type"] = np.bytes_("HEC-RAS Results")
        plan["Geometry/2D Flow Areas/Names"] = np.array([AREA.encode()])
        area = plan.create_group(f"Geometry/2D Flow Areas/{AREA}")
        area["FacePoints Coordinate"] = points
        area["Cells FacePoint Indexes"] = cells
        area["Cells Minimum Elevation"] = bed
        series = plan.create_group(SERIES)
        series["Time"] = np.arange(steps, dtype="f8") / 24.0
        series["Time"].attrs["Variables"] = np.array([b"Time|Days"])
        series["Time Date Stamp"] = np.array([b"01JAN2020 00:00:00"] * steps)
        results = series.create_group(f"2D Flow Areas/{AREA}")
        layout = dict(chunks=(1, count), compression="gzip", compression_opts=1) if compressed else {}
        depth = results.create_dataset("Depth", (steps, count), "f4", **layout)
        surface = results.create_dataset("Water Surface", (steps, count), "f4", **layout)
        for step in range(steps):
            values = ((np.arange(count) + step) % 13 * 0.05).astype("f4")
            depth[step] = values
            surface[step] = bed + values


def write_xmdf(path, side, steps):
    """An XMDF file of side x side vertices (quads) and a Depth group with active flags."""
    import h5py

    xs, ys = np.meshgrid(np.arange(side, dtype="f8"), np.arange(side, dtype="f8"))
    locations = np.column_stack([xs.ravel(), ys.ravel(), np.zeros(side * side)])
    col, row = np.meshgrid(np.arange(side - 1), np.arange(side - 1))
    first = (row * side + col).ravel() + 1
    elements = np.column_stack([first, first + 1, first + side + 1, first + side]).astype("i4")
    with h5py.File(path, "w") as xmdf:
        xmdf["File Type"] = np.array([b"Xmdf"])
        xmdf["2DMeshModule/mesh/Nodes/NodeLocs"] = locations
        xmdf["2DMeshModule/mesh/Elements/Nodeids"] = elements
        group = xmdf.create_group("Results/Temporal/Depth")
        group.attrs["TimeUnits"] = np.bytes_("Hours")
        group["Times"] = np.arange(steps, dtype="f8")
        values = group.create_dataset("Values", (steps, side * side), "f4")
        for step in range(steps):
            values[step] = ((np.arange(side * side) + step) % 11 * 0.1).astype("f4")
        group["Mins"] = np.zeros(steps, "f4")
        group["Maxs"] = np.ones(steps, "f4")
        group["Active"] = np.ones((steps, len(elements)), "u1")


READ_WHOLE = """
import sys, time
import h5py
path, names = sys.argv[1], sys.argv[2:]
with h5py.File(path, "r") as f:
    t0 = time.perf_counter()
    arrays = [f[name][()] for name in names]
    seconds = time.perf_counter() - t0
print("read_s=%.6f" % seconds, sum(a.size for a in arrays))
"""


def read_whole(path, names):
    """One fresh process reading the datasets `names` of `path` whole into fresh arrays."""
    return Runs([sys.executable, "-c", READ_WHOLE, path, *names], lambda f: float(f["read_s"]))


OPEN_AND_READ_ONE_STEP = """
import sys, time
from zorvane import Datasource
t0 = time.perf_counter()
mesh = Datasource(sys.argv[1]).load()
values = mesh.group(2).data(int(sys.argv[2]))  # Depth
print("open_read_s=%.6f" % (time.perf_counter() - t0), values.size)
"""


def open_and_read_one_step(path, step):
    return Runs([sys.executable, "-c", OPEN_AND_READ_ONE_STEP, path, str(step)], lambda f: float(f["open_read_s"]))


def values_and_geometry(
    report, tools, name, uri, dataset_file, bound_path, bound_names, small_uri, floor_counts, target=1.3
):
    """Ours (load + geometry, then every value of every step) against reading the same datasets
    whole, and the peak memory of loading the mesh per vertex. Beside it, what meshbench's own
    loops cost over as many values from an in-memory stand-in engine (`floor_counts`: its
    vertices, faces and steps): an engine that reads while meshbench's loops run hides its reads
    behind them, so ours may go below bound + loops, never below the loops alone."""
    vertices, _ = counts(tools, uri)
    load = Runs([tools["meshbench"], "load", uri], lambda f: float(f["load_s"]))
    small_load = Runs([tools["meshbench"], "load", small_uri], lambda f: float(f["load_s"]))
    floor_vertices, floor_faces, floor_steps = floor_counts
    cpus = cpu_set(VALUE_CPUS)

    def on_value_cpus(runs):
        return Threaded(runs, VALUE_CPUS, cpus)

    (shape, _), (read, _), (bound, _), (_, fixed_peak), (floor, _) = interleaved(
        on_value_cpus(geometry(tools, uri)),
        on_value_cpus(
            Runs(
                [tools["meshbench"], "values", uri] + ([dataset_file] if dataset_file else []),
                lambda f: float(f["datasets_s"]) + float(f["read_s"]),
            )
        ),
        on_value_cpus(read_whole(bound_path, bound_names)),
        small_load,
        on_value_cpus(
            values(tools, f"floor:{floor_vertices}:{floor_faces}", f"floor:{floor_steps}", "meshbench_floor")
        ),
    )
    ((_, open_peak),) = interleaved(load)
    ours = shape + read
    report.value(
        f"{name} load + geometry + every value / HDF5 whole reads",
        ours / bound if bound > 0 else float("inf"),
        target,
        "x",
        f"ours {ours:.3f} s, bound {bound:.3f} s, on {len(cpus)} CPUs",
    )
    report.note(
        "meshbench's checksum loops over the values alone / the same bound",
        floor,
        bound,
        f"{floor:.3f} s over an in-memory engine; ours: load + geometry {shape:.3f} s, values {read:.3f} s",
    )
    # An engine that read the same datasets as fast as the bound, one read after another with
    # meshbench's loops, would score this; reading ahead beside the loops takes ours below it.
    report.note(
        "an engine as fast as the bound, not reading beside the loops: (bound + loops) / bound",
        bound + floor,
        bound,
        f"ours {shape + read - bound - floor:+.3f} s from it",
    )
    report.peak_per_vertex(f"{name} open (no values read) peak memory per vertex", open_peak, fixed_peak, vertices)


def hec_figures(report, tools, data):
    plan = written(os.path.join(data, "hec_1000k_20.p01.hdf"), write_hec_plan, 1000, 20)
    small = written(os.path.join(data, "hec_small.p01.hdf"), write_hec_plan, 10, 2)
    area = f"Geometry/2D Flow Areas/{AREA}/"
    names = [
        area + "FacePoints Coordinate",
        area + "Cells FacePoint Indexes",
        area + "Cells Minimum Elevation",
        SERIES + "/Time",
        f"{SERIES}/2D Flow Areas/{AREA}/Depth",
        f"{SERIES}/2D Flow Areas/{AREA}/Water Surface",
    ]
    # As many values (a bed elevation and 40 steps of a million cells) as 164 steps of 250,000,
    # a stand-in whose array stays in the cache as our windows do.
    values_and_geometry(report, tools, "HEC-RAS plan 1M cells x 20", plan, None, plan, names, small, (250000, 10, 164))


def xmdf_figures(report, tools, data):
    path = written(os.path.join(data, "xmdf_250k_20.h5"), write_xmdf, 500, 20)
    small = written(os.path.join(data, "xmdf_small.h5"), write_xmdf, 10, 2)
    depth = "Results/Temporal/Depth/"
    names = [
        "2DMeshModule/mesh/Nodes/NodeLocs",
        "2DMeshModule/mesh/Elements/Nodeids",
        depth + "Times",
        depth + "Values",
        depth + "Mins",
        depth + "Maxs",
        depth + "Active",
    ]
    values_and_geometry(report, tools, "XMDF 250k vertices x 20", path, path, path, names, small, (250000, 249001, 20))


def flat_open_figure(report, data):
    """Seconds to open a plan file and read one step through the module, for 20 and 200 steps."""
    files = {
        steps: written(
            os.path.join(data, f"hec_1000k_{steps}_compressed.p01.hdf"), write_hec_plan, 1000, steps, compressed=True
        )
        for steps in (20, 200)
    }
    (twenty, _), (two_hundred, _) = interleaved(
        open_and_read_one_step(files[20], 10), open_and_read_one_step(files[200], 10)
    )
    report.value(
        "HEC-RAS open + one step: 200 steps / 20 steps",
        two_hundred / twenty,
        1.5,
        "x",
        f"{twenty:.3f} s for 20 steps, {two_hundred:.3f} s for 200",
    )


def hdf5_figures(report, tools, data):
    try:
        import h5py  # noqa: F401
    except ImportError:
        print("h5py is not installed: the HDF5 figures are left out")
        return
    hec_figures(report, tools, data)
    xmdf_figures(report, tools, data)
    flat_open_figure(report, data)
