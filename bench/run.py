#!/usr/bin/env python3
"""Speed and memory figures of the engine and the module, printed as ratios from one run.

Each figure compares our time with a bound measured on the same input on the same machine in
the same run (the one-core text-parsing limit, numpy.fromfile of the binary arrays, numpy.copy
of arrays of the same size), so the ratios do not depend on how fast the machine is.

Each figure and its bound take turns on one CPU, REPEATS rounds, and the best time of each counts.
Where meshbench drives the engine, meshbench_floor runs the same loops over an in-memory stand-in
engine (bench/checksum_floor/): what meshbench itself costs, which no engine can go below.

    bench/run.py --build build --shared ../shared [--size 1000] [--data DIR]
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from python_workloads import python_figures  # noqa: E402
from netcdf_figures import ugrid_figures  # noqa: E402
from hdf5_workloads import hdf5_figures  # noqa: E402
from threaded_readers import threaded_reader_figures  # noqa: E402

REPEATS = 5


class Report:
    """Collects (figure, measured, target) rows and prints them as one table."""

    def __init__(self):
        self.rows = []

    def ratio(self, name, ours, bound, target, unit="x"):
        value = ours / bound if bound > 0 else float("inf")
        self.rows.append((name, value, target, unit, f"ours {ours:.3f} s, bound {bound:.3f} s"))

    def value(self, name, value, target, unit, detail=""):
        self.rows.append((name, value, target, unit, detail))

    def note(self, name, seconds, bound, detail):
        """A row without a target: what explains the figure above it."""
        self.rows.append((name, seconds / bound if bound > 0 else float("inf"), None, "x", detail))

    def print(self):
        print()
        print(f"{'figure':58} {'value':>9} {'target':>9}  verdict  detail")
        failed = counted = 0
        for name, value, target, unit, detail in self.rows:
            if target is None:
                print(f"{'  ' + name:58} {value:8.2f}{unit} {'':9}  {'':7}  {detail}")
                continue
            ok = value <= target
            counted += 1
            failed += not ok
            print(f"{name:58} {value:8.2f}{unit} {target:8.2f}{unit}  {'ok' if ok else 'OVER':7}  {detail}")
        print(f"\n{counted - failed} within target, {failed} over")


def run_measured(cmd):
    """Runs a command under GNU time; returns its stdout and its own peak RSS in bytes.

    os.wait4 on a child of this process would not do: a child starts as a copy of the benchmark
    (NumPy loaded) and its peak RSS keeps that size even after exec."""
    proc = subprocess.run(["/usr/bin/time", "-f", "maxrss_kb=%M", *cmd], capture_output=True, text=True)
    if proc.returncode:
        raise RuntimeError(f"{' '.join(cmd)} failed with exit status {proc.returncode}: {proc.stderr[-400:]}")
    peak_kb = int(re.findall(r"maxrss_kb=(\d+)", proc.stderr)[-1])
    return proc.stdout, peak_kb * 1024


def fields(line):
    return {k: v for k, v in re.findall(r"(\w+)=(\S+)", line)}


class Runs:
    """One timed run of a command: `seconds_of` picks the phases that count from its output line."""

    def __init__(self, cmd, seconds_of):
        self.cmd, self.seconds_of = cmd, seconds_of

    def __call__(self):
        out, rss = run_measured(self.cmd)
        return self.seconds_of(fields(out)), rss


def interleaved(*workloads):
    """Runs the workloads in turn, REPEATS rounds; the smallest time of each and the largest
    peak RSS of each. Taking turns lets a slow spell of a shared machine fall on a figure and its
    bound alike, instead of on whichever ran during it."""
    times = [[] for _ in workloads]
    peaks = [0] * len(workloads)
    for _ in range(REPEATS):
        for k, run in enumerate(workloads):
            seconds, rss = run()
            times[k].append(seconds)
            peaks[k] = max(peaks[k], rss)
    return [(min(t), peak) for t, peak in zip(times, peaks)]


def parsebound(tools, path):
    return Runs([tools["parsebound"], path], lambda f: float(f["read_s"]) + float(f["parse_s"]))


def geometry(tools, uri, meshbench="meshbench"):
    return Runs([tools[meshbench], "geometry", uri], lambda f: float(f["load_s"]) + float(f["read_s"]))


def values(tools, uri, dataset, meshbench="meshbench"):
    return Runs([tools[meshbench], "values", uri, dataset], lambda f: float(f["datasets_s"]) + float(f["read_s"]))


def counts(tools, uri):
    out, _ = run_measured([tools["meshbench"], "load", uri])
    found = fields(out)
    return int(found["vertices"]), int(found["faces"])


FROMFILE = """
import sys, time
import numpy as np
path, offset, vertices, faces = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
face_type = np.dtype([("n", "u1"), ("v", "<i4", (3,))])
t0 = time.perf_counter()
with open(path, "rb") as f:
    f.seek(offset)
    xyz = np.fromfile(f, dtype="<f8", count=3 * vertices)
    tri = np.fromfile(f, dtype=face_type, count=faces)
seconds = time.perf_counter() - t0
assert xyz.size == 3 * vertices and tri.size == faces
print("fromfile_s=%.6f" % seconds)
"""


def fromfile(path, vertices, faces):
    """numpy.fromfile of the binary PLY's vertex and face arrays (the bound of the binary reader),
    each run in a fresh interpreter, so its arrays land in fresh memory as the engine's do."""
    with open(path, "rb") as f:
        header = f.read(4096)
    offset = header.index(b"end_header\n") + len(b"end_header\n")
    cmd = [sys.executable, "-c", FROMFILE, path, str(offset), str(vertices), str(faces)]
    return Runs(cmd, lambda f: float(f["fromfile_s"]))


DAT_FROMFILE = """
import sys, time
import numpy as np
path, count = sys.argv[1], int(sys.argv[2])
t0 = time.perf_counter()
raw = np.fromfile(path, dtype="u1")
with np.errstate(invalid="ignore"):  # header bytes read as floats are not values
    values = raw[: raw.size // 4 * 4].view("<f4")[:count].astype(np.float64)
seconds = time.perf_counter() - t0
assert values.size == count
print("fromfile_s=%.6f" % seconds)
"""


def binary_dat_fromfile(path, vertices, steps):
    """numpy read of as many values as the binary DAT holds (one float32 per vertex and step),
    widened to doubles as MDAL_D_data gives them; in a fresh interpreter, as the PLY bound."""
    cmd = [sys.executable, "-c", DAT_FROMFILE, path, str(vertices * steps)]
    return Runs(cmd, lambda f: float(f["fromfile_s"]))


def ascii_ply_figures(report, tools, grid):
    ascii_ply = grid + "_ascii.ply"
    (ours, _), (bound, _) = interleaved(geometry(tools, ascii_ply), parsebound(tools, ascii_ply))
    report.ratio("ASCII PLY load + geometry / parsebound", ours, bound, 1.3)


def binary_load_rows(report, name, target, ours, bound, checksum, load, peak, fixed_peak, vertices):
    """The rows of a binary mesh's load against numpy.fromfile: the figure, what meshbench's own loops
    and our load phase alone cost of it, and the peak memory per vertex."""
    report.ratio(f"{name} load + geometry / numpy.fromfile", ours, bound, target)
    report.note(
        "meshbench's checksum loops alone / the same bound",
        checksum,
        bound,
        f"{checksum:.3f} s over an in-memory engine",
    )
    report.note("our load phase alone / the same bound", load, bound, f"{load:.3f} s")
    report.value(
        f"{name} peak memory per vertex",
        (peak - fixed_peak) / vertices,
        64,
        " B",
        f"peak {peak / 2**20:.0f} MiB, fixed {fixed_peak / 2**20:.0f} MiB",
    )


def binary_ply_figures(report, tools, grid, small):
    binary_ply = grid + "_binary.ply"
    vertices, faces = counts(tools, binary_ply)
    ours_runs = geometry(tools, binary_ply)
    # meshbench's read phase over the in-memory stand-in engine: its own loops, nothing else.
    floor = geometry(tools, f"floor:{vertices}:{faces}", "meshbench_floor")
    # The same workload on a tiny mesh gives the process's fixed memory.
    (ours, peak), (bound, _), (_, fixed_peak), (checksum, _), (load, _) = interleaved(
        ours_runs,
        fromfile(binary_ply, vertices, faces),
        geometry(tools, small + "_binary.ply"),
        Runs(floor.cmd, lambda f: float(f["read_s"])),
        Runs(ours_runs.cmd, lambda f: float(f["load_s"])),
    )
    binary_load_rows(report, "binary PLY", 1.5, ours, bound, checksum, load, peak, fixed_peak, vertices)


def twodm_figures(report, tools, grid, small, work):
    mesh_2dm = grid + ".2dm"
    vertices, _ = counts(tools, mesh_2dm)
    (read_2dm, peak), (bound, _), (_, fixed_peak) = interleaved(
        geometry(tools, mesh_2dm), parsebound(tools, mesh_2dm), geometry(tools, small + ".2dm")
    )
    report.ratio("2DM load + geometry / parsebound", read_2dm, bound, 1.3)
    report.value(
        "2DM peak memory per vertex",
        (peak - fixed_peak) / vertices,
        64,
        " B",
        f"peak {peak / 2**20:.0f} MiB, fixed {fixed_peak / 2**20:.0f} MiB",
    )

    out_2dm = os.path.join(work, "written.2dm")
    write = Runs([tools["meshbench"], "write", mesh_2dm, out_2dm, "2DM"], lambda f: float(f["save_s"]))
    (write, _), (read_2dm, _) = interleaved(write, geometry(tools, mesh_2dm))
    report.ratio("2DM write / 2DM read", write, read_2dm, 2.0)


def dat_figures(report, tools, data, work):
    # Dataset files are written through the engine on a 500 x 500 grid, as the reference figures were.
    dat_mesh = os.path.join(data, "grid_dat.2dm")
    steps = 20
    vertices, faces = counts(tools, dat_mesh)
    for driver, name in (("ASCII_DAT", "ascii.dat"), ("BINARY_DAT", "binary.dat")):
        run_measured([tools["meshbench"], "writedat", dat_mesh, os.path.join(work, name), driver, str(steps)])

    ascii_dat = os.path.join(work, "ascii.dat")
    (ours, _), (bound, _) = interleaved(values(tools, dat_mesh, ascii_dat), parsebound(tools, ascii_dat))
    report.ratio("ASCII DAT load + values / parsebound", ours, bound, 1.3)

    binary_dat = os.path.join(work, "binary.dat")
    floor = values(tools, f"floor:{vertices}:{faces}", f"floor:{steps}", "meshbench_floor")
    (ours, _), (bound, _), (checksum, _) = interleaved(
        values(tools, dat_mesh, binary_dat), binary_dat_fromfile(binary_dat, vertices, steps), floor
    )
    report.ratio("binary DAT load + values / numpy read", ours, bound, 2.0)
    report.note(
        "meshbench's checksum loops alone / the same bound",
        checksum,
        bound,
        f"{checksum:.3f} s over an in-memory engine",
    )


RASTER_SIDE, RASTER_BANDS = 2000, 20

RASTER_BOUND = """
import ctypes, ctypes.util, sys, time
import numpy as np
gdal = ctypes.CDLL(ctypes.util.find_library("gdal") or "libgdal.so")
gdal.GDALOpen.restype = gdal.GDALGetRasterBand.restype = ctypes.c_void_p
gdal.GDALOpen.argtypes = [ctypes.c_char_p, ctypes.c_int]
gdal.GDALGetRasterBand.argtypes = [ctypes.c_void_p, ctypes.c_int]
gdal.GDALGetRasterCount.argtypes = gdal.GDALGetRasterXSize.argtypes = gdal.GDALGetRasterYSize.argtypes = [ctypes.c_void_p]
gdal.GDALRasterIO.argtypes = [ctypes.c_void_p, ctypes.c_int] + [ctypes.c_int] * 4 + [ctypes.c_void_p] + [ctypes.c_int] * 5
gdal.GDALClose.argtypes = [ctypes.c_void_p]
gdal.GDALAllRegister()
GDT_Float64 = 7
t0 = time.perf_counter()
raster = gdal.GDALOpen(sys.argv[1].encode(), 0)
nx, ny = gdal.GDALGetRasterXSize(raster), gdal.GDALGetRasterYSize(raster)
total = 0.0
for band in range(1, gdal.GDALGetRasterCount(raster) + 1):
    values = np.empty((ny, nx))
    assert gdal.GDALRasterIO(gdal.GDALGetRasterBand(raster, band), 0, 0, 0, nx, ny,
                             values.ctypes.data, nx, ny, GDT_Float64, 0, 0) == 0
    total += float(values[0, 0])
gdal.GDALClose(raster)
print("read_s=%.6f sum=%g" % (time.perf_counter() - t0, total))
"""


def make_raster(path, side, bands):
    """A CF netCDF raster of `bands` time steps of float32 on side x side cells, a few cells
    filled (no data), written with the netCDF4 package."""
    if os.path.exists(path):
        return
    import numpy as np
    import netCDF4

    with netCDF4.Dataset(path + ".part", "w", format="NETCDF3_64BIT_OFFSET") as nc:
        nc.createDimension("time", bands)
        nc.createDimension("lat", side)
        nc.createDimension("lon", side)
        time = nc.createVariable("time", "f8", ("time",))
        time.units = "hours since 2020-01-01 00:00:00"
        time[:] = np.arange(bands, dtype="f8")
        for name, first, units in (("lat", 40.0, "degrees_north"), ("lon", 0.0, "degrees_east")):
            axis = nc.createVariable(name, "f8", (name,))
            axis.units = units
            axis[:] = first + 0.01 * np.arange(side)
        speed = nc.createVariable("ws", "f4", ("time", "lat", "lon"), fill_value=np.float32(-9999))
        speed.long_name = "wind speed"
        ramp = np.add.outer(np.sin(0.01 * np.arange(side)), np.cos(0.013 * np.arange(side))).astype("f4")
        for step in range(bands):
            field = ramp + np.float32(step)
            field[step % side, ::97] = -9999  # one row of each step has gaps
            speed[step] = field
    os.replace(path + ".part", path)


def raster_figures(report, tools, data):
    """A netCDF raster read as a mesh: load, geometry and every value of every band, against one
    process reading every band whole with GDAL's RasterIO into fresh arrays."""
    raster = os.path.join(data, f"raster_{RASTER_SIDE}.nc")
    small = os.path.join(data, "raster_small.nc")
    make_raster(raster, RASTER_SIDE, RASTER_BANDS)
    make_raster(small, 10, RASTER_BANDS)
    uri = f'NETCDF:"{raster}"'
    geometry_run = geometry(tools, uri)
    values_run = Runs([tools["meshbench"], "values", uri], lambda f: float(f["read_s"]))

    def ours():
        (geometry_s, peak), (values_s, _) = geometry_run(), values_run()
        return geometry_s + values_s, peak

    bound = Runs([sys.executable, "-c", RASTER_BOUND, raster], lambda f: float(f["read_s"]))
    (ours_s, peak), (bound_s, _), (_, fixed_peak), (values_s, _) = interleaved(
        ours, bound, geometry(tools, f'NETCDF:"{small}"'), values_run
    )
    report.ratio(
        f"netCDF raster {RASTER_SIDE}^2 x {RASTER_BANDS} load + geometry + values / GDAL RasterIO", ours_s, bound_s, 1.5
    )
    report.note("the values (and active flags) alone / the same bound", values_s, bound_s, f"{values_s:.3f} s")
    vertices = RASTER_SIDE * RASTER_SIDE
    report.value(
        "netCDF raster peak memory per vertex, values in the file",
        (peak - fixed_peak) / vertices,
        64,
        " B",
        f"peak {peak / 2**20:.0f} MiB, fixed {fixed_peak / 2**20:.0f} MiB",
    )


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
    import time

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


SELAFIN_FROMFILE = """
import json, sys, time
import numpy as np
path, arrays = sys.argv[1], json.loads(sys.argv[2])
t0 = time.perf_counter()
with open(path, "rb") as f:
    read = [np.fromfile(f, dtype=dtype, count=count, offset=offset - f.tell()) for offset, count, dtype in arrays]
seconds = time.perf_counter() - t0
assert all(a.size == count for a, (_, count, _) in zip(read, arrays))
print("fromfile_s=%.6f" % seconds)
"""


def selafin_arrays(path, with_steps):
    """(offset, count, dtype) of the IKLE, X and Y records of a SELAFIN file written by our
    writer (big-endian, no date), and of every time step's values when `with_steps`."""
    import struct

    with open(path, "rb") as f:

        def record():
            (length,) = struct.unpack(">i", f.read(4))
            start = f.tell()
            f.seek(length + 4, 1)
            return start, length

        record()  # title
        start, _ = record()
        f.seek(start)
        variables = struct.unpack(">i", f.read(4))[0]
        f.seek(start + 12)
        for _ in range(variables + 1):  # names, parameters
            record()
        start, _ = record()
        f.seek(start)
        elements, vertices, per_element = struct.unpack(">3i", f.read(12))
        f.seek(start + 20)
        ikle, _ = record()
        record()  # boundary points
        x, length = record()
        real = ">f%d" % (length // vertices)
        y, _ = record()
        arrays = [(ikle, elements * per_element, ">i4"), (x, vertices, real), (y, vertices, real)]
        while with_steps:
            header = f.read(4)
            if len(header) < 4:
                break
            f.seek(struct.unpack(">i", header)[0] + 4, 1)  # the time
            for _ in range(variables):
                arrays.append((record()[0], vertices, real))
    return arrays


def selafin_fromfile(path, with_steps):
    """numpy.fromfile of the SELAFIN file's IKLE, X and Y records (and of every time step's
    values), each run in a fresh interpreter, as the binary PLY bound."""
    import json

    cmd = [sys.executable, "-c", SELAFIN_FROMFILE, path, json.dumps(selafin_arrays(path, with_steps))]
    return Runs(cmd, lambda f: float(f["fromfile_s"]))


def selafin_figures(report, tools, grid, small, work):
    mesh_2dm = grid + ".2dm"
    mesh_slf, steps_slf, small_slf = (os.path.join(work, name) for name in ("grid.slf", "steps.slf", "small.slf"))
    write = Runs([tools["meshbench"], "write", mesh_2dm, mesh_slf, "SELAFIN"], lambda f: float(f["save_s"]))
    write()
    run_measured([tools["meshbench"], "write", small + ".2dm", small_slf, "SELAFIN"])
    run_measured([tools["meshbench"], "writedat", mesh_2dm, steps_slf, "SELAFIN", "20"])
    vertices, faces = counts(tools, mesh_slf)

    ours_runs = geometry(tools, mesh_slf)
    floor = geometry(tools, f"floor:{vertices}:{faces}", "meshbench_floor")
    (ours, peak), (bound, _), (_, fixed_peak), (_, steps_peak), (checksum, _), (load, _) = interleaved(
        ours_runs,
        selafin_fromfile(mesh_slf, False),
        geometry(tools, small_slf),
        geometry(tools, steps_slf),
        Runs(floor.cmd, lambda f: float(f["read_s"])),
        Runs(ours_runs.cmd, lambda f: float(f["load_s"])),
    )
    binary_load_rows(report, "SELAFIN", 1.3, ours, bound, checksum, load, peak, fixed_peak, vertices)
    report.value(
        "SELAFIN 20-step file: memory beyond the mesh alone per vertex",
        (steps_peak - peak) / vertices,
        1,
        " B",
        f"peak {steps_peak / 2**20:.0f} MiB with the steps, {peak / 2**20:.0f} MiB without",
    )

    all_values = Runs(
        [tools["meshbench"], "values", steps_slf],
        lambda f: float(f["load_s"]) + float(f["datasets_s"]) + float(f["read_s"]),
    )
    (ours, _), (bound, _) = interleaved(all_values, selafin_fromfile(steps_slf, True))
    report.ratio("SELAFIN load + every time step / numpy.fromfile", ours, bound, 1.3)

    (written, _), (read, _) = interleaved(write, geometry(tools, mesh_slf))
    report.ratio("SELAFIN write / SELAFIN read", written, read, 2.0)


def mike21_figures(report, tools, grid, work):
    mesh = os.path.join(work, "grid.mesh")
    run_measured([tools["meshbench"], "write", grid + ".2dm", mesh, "Mike21"])
    (ours, _), (bound, _) = interleaved(geometry(tools, mesh), parsebound(tools, mesh))
    report.ratio("Mike21 load + geometry / parsebound", ours, bound, 1.3)


def figure_groups(tools, shared, data, size, work):
    """Every group of figures by name, in the order `make bench` prints them."""
    grid = os.path.join(data, f"grid_{size}")
    small = os.path.join(data, "grid_small")
    module = sys.modules[__name__]
    return {
        "ascii_ply": lambda report: ascii_ply_figures(report, tools, grid),
        "binary_ply": lambda report: binary_ply_figures(report, tools, grid, small),
        "2dm": lambda report: twodm_figures(report, tools, grid, small, work),
        "dat": lambda report: dat_figures(report, tools, data, work),
        "raster": lambda report: raster_figures(report, tools, data),
        "selafin": lambda report: selafin_figures(report, tools, grid, small, work),
        "mike21": lambda report: mike21_figures(report, tools, grid, work),
        "ugrid": lambda report: ugrid_figures(report, tools, data, size, work, module),
        "threaded": lambda report: threaded_reader_figures(report, module, tools, shared, data, size, work),
        "hdf5": lambda report: hdf5_figures(report, tools, data),
        "python": lambda report: python_figures(report, data, size, work),
        "xarray": lambda report: xarray_figures(report, tools, data, work),
    }


def make_inputs(tools, shared, data, size):
    perfgen = os.path.join(shared, "tools", "perfgen.py")
    for tag, nx, ply in ((str(size), size, True), ("small", 10, True), ("dat", 500, False)):
        if not os.path.exists(os.path.join(data, f"grid_{tag}.2dm")):
            cmd = [sys.executable, perfgen, data, tag, str(nx), str(nx)] + (["--ply"] if ply else [])
            subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)


def pin_to_one_cpu():
    """Runs the benchmark and every program it starts on one CPU. The CPUs of a shared virtual
    machine need not be equally fast (here some ran the same parse at half the speed of others),
    so a figure and its bound must run on the same one to be compared."""
    if hasattr(os, "sched_setaffinity"):
        allowed = sorted(os.sched_getaffinity(0))
        os.sched_setaffinity(0, {allowed[-1]})


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--shared", default=os.path.join(HERE, "..", "..", "shared"))
    parser.add_argument("--size", type=int, default=1000, help="grid side: size x size vertices")
    parser.add_argument("--data", default=os.path.join(HERE, "out"), help="where the inputs are kept")
    parser.add_argument("--only", nargs="+", metavar="GROUP", help="run only these groups of figures")
    args = parser.parse_args()

    names = ("meshbench", "meshbench_floor", "parsebound", "netcdf_bound")
    tools = {name: os.path.join(args.build, name) for name in names}
    for path in tools.values():
        if not os.path.exists(path):
            sys.exit(f"{path} not found: run `make build` with the shared folder beside the project")
    os.makedirs(args.data, exist_ok=True)
    make_inputs(tools, args.shared, args.data, args.size)

    pin_to_one_cpu()
    report = Report()
    with tempfile.TemporaryDirectory() as work:
        groups = figure_groups(tools, args.shared, args.data, args.size, work)
        unknown = set(args.only or ()) - set(groups)
        if unknown:
            sys.exit(f"unknown figure groups {sorted(unknown)}; the groups are {list(groups)}")
        for name, figures in groups.items():
            if not args.only or name in args.only:
                figures(report)
    report.print()


if __name__ == "__main__":
    main()
